#pragma once
// The file helpers: durable writes, folder locks, file stamps, temporary
// folders and folder listings.

#include "velk/platform/fs/lock.hpp"
#include "velk/platform/fs/query.hpp"
#include "velk/platform/fs/stamp.hpp"
#include "velk/platform/fs/sys.hpp"
#include "velk/platform/fs/write.hpp"
