// The Linux layer under everything: the cell buffer and the terminal that
// shows it, key decoding, the code page, memory that never fails, sleeping.
// Other folders include this header; the files of this folder include the
// parts they use.
//
// Nothing but terminal.cpp talks to curses. Every screen primitive writes into
// the cell buffer; TermPresent() shows it. A detached screen (the tests') has
// no terminal: its keys, beeps and pauses go through DetachedScreen.
//
//   terminal.h         the cell buffer, the terminal, the detached screen, pauses
//   keys.h             key codes, reading and decoding keys
//   signals.h          signal handlers, the fatal way out
//   charset.h          code page 437, the local code page, conversions
//   memory.h           allocation that never fails
//   process.h          child processes and command lines
//   files.h            descriptor I/O, on-disk fields, files the user names
//   format_text.h      Format
//   platform_internal.h  shared by the files of this folder only
//
//   cell_buffer.cpp    the cell buffer and its size
//   terminal.cpp       the real terminal through ncursesw, its size, restore
//   key_reader.cpp     TermReadKey: keys, resizes, the too-small state, leaving
//   signals.cpp        signal handlers (flags only), the fatal way out
//   key_decoder.cpp    terminal bytes to PC key codes
//   cp437.cpp          glyphs of the code page, Unicode back to bytes
//   sleep.cpp          pauses (only told to a detached screen)
//   memory.cpp         allocation that never fails, the out-of-memory exit
//   child_process.cpp  programs and command lines run on the handed-over terminal
//   files.cpp          whole-file replacement through a temporary file
//   user_files.cpp     files the user names: ~ expanded, planted links refused
//   file_io.cpp        whole-buffer reads and writes, interrupted calls retried
//   executable.cpp     the directory of the running binary
//   charset.cpp        the local code page and conversions of mail text
//   format_text.cpp    Format: printf into a std::string
#pragma once

#include "platform/charset.h"
#include "platform/files.h"
#include "platform/format_text.h"
#include "platform/keys.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"
