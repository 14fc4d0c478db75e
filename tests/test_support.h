// SPDX-License-Identifier: MIT
// test_support.h -- shared fixtures for the unit tests: program state reset, bitmap files, upload check.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace support {

// every table, scalar, record and the stand-in back to their start-up values
void reset_program_state();

// the link names of the globals that reset_program_state restores
std::vector<std::string> reset_global_names();

// a fresh empty directory under the system's temp directory
std::string make_temp_dir();

// run() from a reset program state, with the working directory a fresh
// folder holding the sample's three files; then the folder is removed and
// the state reset again.  False, without running, when the folder could
// not be made or entered.
bool run_in_sample_folder(const std::function<void()>& run);

// write bytes to a file; returns the path
std::string write_file(const std::string& path, const std::vector<uint8_t>& bytes);

// a complete 257 x 257 height bitmap: pixel n of file row i has its bytes blue, green, red from 0xBBGGRR = pixel_bgr(n, i)
std::vector<uint8_t> height_bmp(const std::function<uint32_t(int n, int i)>& pixel_bgr);

// a 257 x 257 grey height bitmap whose pixel n of file row i is grey(n, i)
std::vector<uint8_t> grey_height_bmp(const std::function<uint8_t(int n, int i)>& grey);

// a complete 128 x 128 texture bitmap: pixel k has its bytes blue, green, red from 0xBBGGRR = pixel_bgr(k)
std::vector<uint8_t> texture_bmp(const std::function<uint32_t(int k)>& pixel_bgr);

// every node's flags, level 1 to level 5, each level in storage order
std::vector<uint16_t> all_node_flags();

// set every node's flags from a list in the order of all_node_flags
void set_node_flags(const std::vector<uint16_t>& flags);

// set height_map to h(row, col) everywhere (no conditioning)
void fill_heights(const std::function<uint8_t(int row, int col)>& h);

// What keeps the recorded calls from being exactly one RGB texture upload into texture `name`:
// bind, wrap mode `wrap` both ways, linear filters, then a size x size image whose bytes are
// *pixels (when pixels is null, only their count, size * size * 3, is checked).  One line per
// mismatch, "" when there is none; plain text, so that the benchmarks can link this file too.
std::string texture_upload_faults(unsigned name, int wrap, int size, const std::vector<uint8_t>* pixels = nullptr);

}  // namespace support
