// Descriptor I/O (file_io.cpp), on-disk fields, whole-file replacement
// (files.cpp), files the user names (user_files.cpp), the binary's directory
// (executable.cpp).
// Part of platform.h, which other folders include.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

// Descriptor I/O that retries interrupted calls. The *Some forms return what
// one call moved (-1 with errno); the *All forms move the whole buffer or
// return false (errno ENOSPC for a write that moved nothing; a read that met
// the end of the file is false too).
ssize_t PreadSome(int fd, void* buf, size_t n, uint64_t ofs);
ssize_t ReadSome(int fd, void* buf, size_t n);
bool PreadAll(int fd, void* buf, size_t n, uint64_t ofs);
bool PwriteAll(int fd, const void* buf, size_t n, uint64_t ofs);
bool WriteAll(int fd, const void* buf, size_t n);

// Little-endian fields of on-disk records.
inline uint16_t GetLe16(const unsigned char* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t GetLe32(const unsigned char* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
inline void PutLe16(unsigned char* p, uint16_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}
inline void PutLe32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}
// The directory that holds the running binary ("" when it cannot be known).
std::string ExecutableDirectory();

// Replaces PATH with DATA through a temporary file and rename, keeping the old
// file's mode. false with errno when anything failed; the old file is then
// untouched and no temporary file stays behind.
bool WriteFileAtomic(const std::string& path, const std::string& data);

// Files the user names (user_files.cpp). A leading "~" or "~/" is the home
// directory ($HOME, else the password entry's).
std::string ExpandUserPath(const std::string& name);
// PATH from the root, as the user is told where a file went.
std::string AbsolutePath(const std::string& path);
// open(2) that never follows a symbolic link at PATH (ELOOP then).
int OpenUserFile(const std::string& path, int flags, mode_t mode = 0666);
// What to say when such a file cannot be opened, as a format for its path
// ("%s"): "is a symbolic link: %s", else "%s: " and the system's reason.
std::string UserFileProblem(const std::string& path, int error);
