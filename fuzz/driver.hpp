#pragma once
// The mutation fuzz loop shared by the fuzz programs.
//
// Each target is a reader of outside input with the valid encodings it starts
// from. A run draws a seed, a target and one to four mutations per input from
// one fixed-seed generator, so the same options give the same inputs. A
// reader that crashes, trips a sanitizer, throws, hangs or breaks a property
// it promises (`Target::read` returns a description) stops the run: the seed,
// the iteration and the input are printed, and the input is written to a file
// for a regression case.
//
// Options:
//   --iterations N   inputs per target (default 2000)
//   --seconds S      stop every target after S seconds (default: no limit)
//   --seed X         the generator's seed (default 1)
//   --target NAME    only this target (may be repeated)
//   --replay PATH    read the files at PATH (a file, or a folder with one
//                    folder per target) instead of mutating
//   --write-seeds F  write each target's seeds to F/<target>/seed-<n>, to
//                    start a hand-made input from
//   --list           print the targets and their seed counts

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk::fuzz {

struct Target {
  std::string name;
  std::vector<std::string> seeds;
  // Reads one input; a broken promise is returned as its description.
  std::function<std::optional<std::string>(std::string_view input)> read;
};

// Runs the targets with the command line's options; the process exit code.
int run(int argc, char** argv, std::vector<Target> targets);

// True when a refusal is one sentence: not empty, ending with a period.
bool is_sentence(std::string_view text);

}  // namespace velk::fuzz
