// How often the keymaps of a bank play a sample header or its sample data.
//
// Keymaps are visited in slot order, occupied slots only, and the walk stops once as many
// keymaps as the bank counts have been visited. Each keymap contributes its usage entries:
// (data length - 2) / 4 of them, at most 127, none for a data length below 2; an entry
// whose number lies beyond the keymap's block is not read. An entry that occurs twice
// counts twice. Alias resolution takes one step through the alias table.
#pragma once

#include "bank/bank.h"

namespace sorcom {

// Entries that play the header `number` itself (no alias resolution).
int SampleHeaderUsageCount(const CBank& bank, int number);

// Entries whose number, alias resolved, equals `number` alias resolved: how often the
// sample data behind the header is played, directly or through aliases.
int SampleUsageCount(const CBank& bank, int number);

// Entries that play `number`'s data through an alias of it: entries of another number
// whose alias record targets `number`.
int AliasPlayCount(const CBank& bank, int number);

}  // namespace sorcom
