# Writes, from the service's export table (src/service/export_table.inc) and the headers
# that declare the C functions:
#  - OUTPUT: the C functions of the forwarded exports that HEADERS (the installed ones)
#    declare: for each, the declaration of the header is taken as it stands and given the
#    body that forwards it, so an export is declared once (its header) and described once
#    (the table);
#  - HOOK_OUTPUT: the same for the exports that HOOK_HEADERS declare (the tests' hooks,
#    kept out of the installed library);
#  - LOCAL_HEADER: the declarations of the in-process forms of them all (namespace
#    sorcom::local), each declared as its C function is, which the api files that define
#    them and the service that runs them include, so every definition sees its
#    declaration.
# Usage: cmake -DTABLE=... -DHEADERS="a.h;b.h" -DHOOK_HEADERS=... -DOUTPUT=...
#   -DHOOK_OUTPUT=... -DLOCAL_HEADER=... -P generate_c_interface.cmake
file(READ "${TABLE}" table)
string(REGEX MATCHALL "\nSORCOM_EXPORT\\(([A-Za-z0-9_]+)," entries "${table}")

# The declarations of a list of headers, as CMake list items, and the lines that include
# the headers (by their directory and name: sorcom/host.h, api/...).
function(read_declarations headers found_out includes_out)
  set(declarations "")
  set(includes "")
  foreach(header IN LISTS headers)
    file(READ "${header}" text)
    string(APPEND declarations "${text}\n")
    get_filename_component(header_name "${header}" NAME)
    get_filename_component(header_dir "${header}" DIRECTORY)
    get_filename_component(header_dir "${header_dir}" NAME)
    string(APPEND includes "#include \"${header_dir}/${header_name}\"\n")
  endforeach()
  # CMake lists split on ';': stand a character the headers never use in for it.
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" declarations "${declarations}")
  string(REGEX REPLACE "//[^\n]*" "" declarations "${declarations}")
  string(REPLACE ";" "`" declarations "${declarations}")
  string(REGEX MATCHALL "SORCOM_API[ \t\r\n]+[^`(]+\\([^)]*\\)`" found "${declarations}")
  set(${found_out} "${found}" PARENT_SCOPE)
  set(${includes_out} "${includes}" PARENT_SCOPE)
endfunction()
read_declarations("${HEADERS}" installed installed_includes)
read_declarations("${HOOK_HEADERS}" hooks hook_includes)

# The declaration of C function NAME among DECLARATIONS, or "" in OUT.
function(find_declaration name declarations out)
  foreach(candidate IN LISTS declarations)
    if(candidate MATCHES "[ \t\r\n*]${name}\\(")
      set(${out} "${candidate}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} "" PARENT_SCOPE)
endfunction()

function(start_forwarders out_var includes)
  set(out "// Made at build time from src/service/export_table.inc and the headers: each\n")
  string(APPEND out "// forwarded export, declared as in its header, sent to the service or run in this\n")
  string(APPEND out "// process (service/client.h). Not to be edited.\n")
  string(APPEND out "#include \"service/client.h\"\n${includes}\n")
  string(APPEND out "using namespace sorcom::service;  // NOLINT: the export descriptions\n\nextern \"C\" {\n\n")
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()
start_forwarders(out "${installed_includes}")
start_forwarders(hook_out "${hook_includes}")

set(local "// Made at build time from src/service/export_table.inc: the in-process form of every\n")
string(APPEND local "// forwarded export, declared as its C function is. Defined by the files of src/api/,\n")
string(APPEND local "// run by the service and by the C interface when no service is in use. Not to be\n")
string(APPEND local "// edited.\n#pragma once\n\n${installed_includes}${hook_includes}\nnamespace sorcom::local {\n\n")

foreach(entry IN LISTS entries)
  string(REGEX REPLACE "\nSORCOM_EXPORT\\(([A-Za-z0-9_]+)," "\\1" name "${entry}")
  set(target out)
  find_declaration("${name}" "${installed}" declaration)
  if(declaration STREQUAL "")
    set(target hook_out)
    find_declaration("${name}" "${hooks}" declaration)
  endif()
  if(declaration STREQUAL "")
    message(FATAL_ERROR "${name} is described for the service but declared in no header")
  endif()
  string(APPEND local "decltype(::${name}) ${name};\n")
  string(REGEX REPLACE "`$" "" declaration "${declaration}")
  string(REGEX REPLACE "[ \t\r\n]+" " " declaration "${declaration}")
  string(REGEX REPLACE "^.*\\(([^)]*)\\)$" "\\1" parameters "${declaration}")
  set(arguments "")
  if(NOT parameters MATCHES "^ *(void)? *$")
    string(REPLACE "," ";" parameter_list "${parameters}")
    foreach(parameter IN LISTS parameter_list)
      if(NOT parameter MATCHES "([A-Za-z_][A-Za-z0-9_]*) *(\\[[^]]*\\])? *$")
        message(FATAL_ERROR "${name}: a parameter without a name: '${parameter}'")
      endif()
      list(APPEND arguments "${CMAKE_MATCH_1}")
    endforeach()
  endif()
  list(JOIN arguments ", " arguments)
  string(APPEND ${target} "${declaration} {\n  return Forward<${name}_export>(${arguments})`\n}\n")
endforeach()
foreach(text out hook_out)
  string(APPEND ${text} "\n}  // extern \"C\"\n")
  string(REPLACE "`" ";" ${text} "${${text}}")
endforeach()
string(APPEND local "\n}  // namespace sorcom::local\n")

# Each is rewritten only when it changed, so an unchanged table rebuilds nothing.
function(write_if_changed path text)
  file(WRITE "${path}.new" "${text}")
  file(COPY_FILE "${path}.new" "${path}" ONLY_IF_DIFFERENT)
  file(REMOVE "${path}.new")
endfunction()
write_if_changed("${OUTPUT}" "${out}")
write_if_changed("${HOOK_OUTPUT}" "${hook_out}")
write_if_changed("${LOCAL_HEADER}" "${local}")
