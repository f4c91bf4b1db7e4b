// The host functions whose callbacks stay in the program that installs them (windows, the
// message pump, the prompt handlers, client attachments): their in-process forms. The C
// interface runs them when no service is in use; the service runs them for the windows
// and hooks of its programs. Defined in host_exports.cc.
#pragma once

#include "sorcom/host.h"

namespace sorcom::local {

decltype(::SorcomCreateWindow) SorcomCreateWindow;
decltype(::SorcomDestroyWindow) SorcomDestroyWindow;
decltype(::SorcomSetMessagePump) SorcomSetMessagePump;
decltype(::SorcomSetMessageBoxHandler) SorcomSetMessageBoxHandler;
decltype(::SorcomSetOpenFileHandler) SorcomSetOpenFileHandler;
decltype(::SorcomAttachClient) SorcomAttachClient;
decltype(::SorcomDetachClient) SorcomDetachClient;

}  // namespace sorcom::local
