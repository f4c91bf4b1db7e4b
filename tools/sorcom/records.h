// Item records handed out by the library (programs, keymaps, sample headers) described
// for people, over the record views of the core (core/item_views.h).
#pragma once

#include "core/bytes.h"
#include "core/files.h"
#include "core/item_views.h"
#include "output.h"

namespace sorcom_tool {

using core::Bytes;
using core::CutToOwnLength;
using core::EntryName;
using core::ReadFileBytes;
using core::RecordName;
using core::WriteFileBytes;

// The record's own kind, number, data length and name, and what it plays: the keymaps
// of a program's layers, the sample headers of a keymap's entries.
Json DescribeRecord(const Bytes& record);

}  // namespace sorcom_tool
