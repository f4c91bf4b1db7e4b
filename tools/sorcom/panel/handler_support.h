// What the handlers share: the bank and synth a request names, the one way a change runs
// (announced, and the pages told afterwards, whatever became of it), the questions asked
// before a change would replace something, and the answers.
#pragma once

#include <functional>
#include <string>

#include "args.h"
#include "core/bank_ref.h"
#include "http_types.h"
#include "panel.h"

namespace sorcom_panel {

namespace core = sorcom_tool::core;

// {"ok": true} with `more`'s fields.
Reply Ok(nlohmann::json more = nlohmann::json::object());
// The arguments of a request: its JSON body, or its query for a GET or a file body.
Args ArgsOf(const Request& r);
int SynthOf(const Args& a);  // "synth", 0-3, default 0
// "bank": synth or scratch.
core::BankRef BankOf(const Args& a, int synth);
core::Kind KindOf(const Args& a, std::initializer_list<const char*> allowed);
int Numbers(core::Kind kind);       // 512 or 1024
const char* Noun(core::Kind kind);  // "program", "keymap", "sample header"

// Runs `body` as the change `label` on `synth` (operations.h) and tells the pages that the
// banks changed, whether it succeeded or not.
void RunChange(Panel& p, const std::string& label, int synth,
               const std::function<void(sorcom_tool::Session&)>& body,
               const std::function<void()>& check = nullptr);

// Throws Asked unless `replace` when `number` holds an item of `kind` in `bank`: the
// question names the item and the next free number.
void AskBeforeReplacing(core::Kind kind, const core::BankRef& bank, int number, bool replace);
// The same for a whole bank: throws Asked unless `replace` when `bank` holds anything.
void AskBeforeReplacingBank(const core::BankRef& bank, bool replace, const std::string& what);
// The next free number of `kind` in `bank` after `from` (wrapping round), or -1: programs
// 0-127 for a number below 128, else 0-511; keymaps and sample headers as the library
// chooses a free one.
int NextFree(core::Kind kind, const core::BankRef& bank, int from);

}  // namespace sorcom_panel
