#pragma once
// How much the file layer hands the platform, or asks of it, in one call.

#include <cstddef>

namespace gleantxt {

// A disk destination is written out in pieces of this size, as the DOS tool
// wrote it: the first write-out, and the cut with it, comes with the 513th
// byte.
inline constexpr std::size_t kOutputBufferSize = 512;

// The rules of the files are those of 512-byte write-outs, single device
// bytes and one read per block whatever these sizes are; the sizes of DOS
// itself are the reference the larger ones are checked against.
struct TransferSizes {
  std::size_t diskWrite = 65536;    // write-outs gathered, a multiple of 512
  // Device bytes gathered: a pipe takes half its buffer at a time best, as
  // its reader drains the other half.
  std::size_t deviceWrite = 32768;
  // Asked of the host for a pipe's buffer (0: nothing asked), and gathered
  // for a pipe that gets it: with a buffer many writes large, the writer and
  // the reader seldom wait for each other.
  std::size_t pipeBuffer = 1048576;
  std::size_t pipeWrite = 65536;
  std::size_t readWindow = 65536;   // read at once for blocks of at most a quarter of it; 0: none
  // Output handed on before a second thread writes each full gathering
  // while the next is made (0: never). Starting it costs a run some 0.3 ms
  // (its start, and the first blocks on a processor that was idle), which
  // only an output of several MB wins back.
  std::size_t writeBehindFrom = 8388608;
};
inline constexpr TransferSizes kDosTransfers{kOutputBufferSize, 1, 0, 1, 0, 0};

}  // namespace gleantxt
