// A file layer over SQLite's own for the write-ahead log: the frames a commit
// appends (a small header and a page each, two writes per page) are gathered
// in memory and reach the file in one write just before the commit's sync.
// On this kind of machine each write is a system call of a few microseconds,
// and a commit of six pages made twelve of them.
//
// Sound only while every commit ends with a sync of the log (synchronous FULL,
// which every connection here sets): other connections learn of new frames
// from the shared index after that sync, so they never read a frame that is
// still in memory. Every other file passes straight through.
#pragma once

namespace vorn_db {

// The layer's name for sqlite3_open_v2, registered on first use.
const char* log_write_gathering_vfs();

// Whether a commit on this thread began a new log with another page than page
// 1 since the last call (so the log does not begin with a stamp of the state
// it continues, see log_owner.hpp).
bool take_log_begun_without_page_one();

}  // namespace vorn_db
