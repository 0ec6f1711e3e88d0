#pragma once
// Reading model JSON back: the decoder context, value and spec readers,
// entities, operations, comment operations, events and state vectors.

#include "velk/model/decode/comment.hpp"
#include "velk/model/decode/dec.hpp"
#include "velk/model/decode/entity.hpp"
#include "velk/model/decode/event.hpp"
#include "velk/model/decode/op.hpp"
#include "velk/model/decode/readers.hpp"
