#pragma once
// The project document: event log, updates, turns and changes.

#include "velk/model/document/change.hpp"
#include "velk/model/document/document.hpp"
#include "velk/model/document/error.hpp"
#include "velk/model/document/update.hpp"
