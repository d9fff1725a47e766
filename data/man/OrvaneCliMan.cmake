# Writes the orvane-cli man page from the program's own --help texts, so the two cannot drift.
# cmake -DCLI=path/to/orvane-cli -DOUT=orvane-cli.1 -DVERSION=x.y -DCOPYRIGHT=text -DHOMEPAGE=url
#       -P OrvaneCliMan.cmake

function(roff_escape text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  # A line starting with a dot or an apostrophe would be a request.
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND "${CLI}" --help OUTPUT_VARIABLE overall RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "orvane-cli --help failed: ${rc}")
endif()

string(REGEX MATCH "commands:\n(.*)\n\n" section "${overall}")
string(REPLACE "\n" ";" lines "${CMAKE_MATCH_1}")
set(commands "")
foreach(line IN LISTS lines)
  string(REGEX MATCH "^  ([a-z][a-z-]*)" name "${line}")
  if(name)
    list(APPEND commands "${CMAKE_MATCH_1}")
  endif()
endforeach()

set(body "")
foreach(cmd IN LISTS commands)
  execute_process(COMMAND "${CLI}" "${cmd}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "orvane-cli ${cmd} --help failed: ${rc}")
  endif()
  # Drop the global options' reminder: the page says it once.
  string(REGEX REPLACE "\nglobal options:[^\n]*\n?$" "" help "${help}")
  string(REGEX REPLACE "^usage: orvane-cli \\[GLOBAL OPTIONS\\] " "" help "${help}")
  roff_escape("${help}" help)
  string(APPEND body ".SS ${cmd}\n.nf\n${help}\n.fi\n")
endforeach()

roff_escape("${COPYRIGHT}" COPYRIGHT)
string(FIND "${overall}" "\n\ncommands:" cut)
string(SUBSTRING "${overall}" 0 ${cut} overall)
string(REGEX REPLACE "^usage: " "" overall "${overall}")
string(REGEX REPLACE "\n +" "\n" overall "${overall}")
roff_escape("${overall}" overall)
file(WRITE "${OUT}" ".TH ORVANE\\-CLI 1 \"\" \"Orvane ${VERSION}\" \"User Commands\"
.SH NAME
orvane\\-cli \\- Orvane's command line for scripts
.SH SYNOPSIS
.nf
${overall}
.fi
.SH DESCRIPTION
.B orvane\\-cli
does from a shell what the desktop program does: it logs on, runs one command and ends.
Refusals exit 1, usage errors 2, success 0;
.B diff
exits as diff(1) does: 0 equal, 1 different, 2 for a usage error or a refusal.
.SH GLOBAL OPTIONS
.TP
.BI \\-\\-database \" DIR|URI\"
A shared data directory or a postgresql://user@host:port/db URI; else the alias \"Orvane\" of
~/.config/orvane/engine.ini, which ORVANE_DATABASE overrides.
.TP
.BI \\-\\-user \" INITS\"
The user's initials; else $ORVANE_USER.
.TP
.B \\-\\-json
Listings as JSON.
.TP
.B \\-\\-yes
Answer every confirmation with yes.
.TP
.B \\-\\-version
Print the program version and end.
.TP
.BR \\-h \", \" \\-\\-help
Print the usage; after a command, that command's usage and options.
.SH COMMANDS
${body}.SH ENVIRONMENT
.TP
.B ORVANE_PASSWORD
The logon password (set and empty is the empty password); else a prompt on a terminal.
A password is never taken from an argument.
.TP
.B ORVANE_DB_PASSWORD
The database password, instead of one in the URI.
.TP
.B ORVANE_NEW_PASSWORD
The new password of passwd and of users add \\-\\-password; else asked twice on a terminal.
.TP
.B ORVANE_USER
The user's initials when \\-\\-user is not given.
.TP
.B ORVANE_DATABASE
A shared data directory or PostgreSQL URI that overrides the alias.
.TP
.B ORVANE_LOCK_TIMEOUT
The stale period in seconds written into a database that has none yet, instead of the one in engine.ini.
.TP
.B ORVANE_SYNC_TO_DISK
true forces every replaced master or private copy to disk first, instead of the setting in engine.ini.
.SH FILES
.TP
.I ~/.config/orvane/engine.ini
The database aliases (the alias \"Orvane\" names the shared data location) and the engine's settings.
.SH COPYRIGHT
${COPYRIGHT}
.SH SEE ALSO
.BR orvane (1),
.UR ${HOMEPAGE}
.UE
")
