/*
 * Builds an adjective-colour-animal name from a 64-bit seed. The seed goes through
 * pcg32_expand_seed and then chacha12_block, and the top six bits of the block's first three words
 * pick one entry from each of three 64-word tables. device_name_from_seed gets its indexes from
 * device_name_indexes, so the two always agree on which words a seed chooses.
 */
#include "config/device_name.hpp"

#include <string_view>

#include "config/chacha12.hpp"

namespace vorn_config {
namespace {

// Each table has exactly 64 entries, which is the range of index_of's six-bit result, so every
// index is valid. Reordering or replacing entries changes the names of seeds that land on those
// positions.
constexpr std::array<std::string_view, 64> kAdjectives = {
    "brave",  "calm",   "clever", "cool",   "cozy",   "curious", "daring", "eager",  "fancy",  "fierce", "gentle",
    "glad",   "happy",  "hardy",  "hasty",  "jolly",  "keen",    "kind",   "lively", "lucky",  "merry",  "mighty",
    "noble",  "plucky", "proud",  "quick",  "quiet",  "rapid",   "ready",  "rusty",  "sharp",  "shy",    "silly",
    "sleek",  "smart",  "snappy", "sneaky", "spicy",  "steady",  "stout",  "sturdy", "subtle", "sunny",  "super",
    "swift",  "tidy",   "tough",  "tricky", "vivid",  "wacky",   "warm",   "wild",   "wise",   "witty",  "zany",
    "zen",    "bold",   "brisk",  "crisp",  "deft",   "fresh",   "grand",  "neat",   "peppy"};

// "amber" twice (0 and 56), as the list has always been.
constexpr std::array<std::string_view, 64> kColours = {
    "amber",  "aqua",  "azure",  "beige", "black", "blue",  "brass", "bronze", "brown", "coral", "cream",
    "crimson", "cyan", "ebony",  "emerald", "fawn", "flame", "gold", "gray",   "green", "indigo", "ivory",
    "jade",   "lemon", "lilac",  "lime",  "mauve", "mint",  "navy",  "ochre",  "olive", "onyx",  "opal",
    "peach",  "pearl", "pink",   "plum",  "red",   "rose",  "ruby",  "rust",   "sage",  "sand",  "silver",
    "slate",  "smoke", "steel",  "stone", "tan",   "teal",  "topaz", "umber",  "violet", "wheat", "white",
    "wine",   "amber", "blush",  "cedar", "chalk", "cloud", "dusk",  "frost",  "honey"};

constexpr std::array<std::string_view, 64> kAnimals = {
    "alpaca", "badger", "bear",   "bison",  "bunny",   "camel",  "cat",   "cobra",  "crane",  "crow",  "deer",
    "dingo",  "dog",    "dove",   "duck",   "eagle",   "eel",    "elk",   "falcon", "ferret", "finch", "fox",
    "frog",   "gecko",  "goat",   "goose",  "guppy",   "hawk",   "heron", "horse",  "husky",  "ibis",  "iguana",
    "impala", "jackal", "jay",    "koala",  "lark",    "lemur",  "lion",  "llama",  "lynx",   "macaw", "mink",
    "moose",  "moth",   "newt",   "okapi",  "otter",   "owl",    "panda", "parrot", "puma",   "quail", "raven",
    "robin",  "salmon", "seal",   "shark",  "sloth",   "snail",  "snake", "sparrow", "swan"};

// The high 32 bits of word * 64: the word's top six bits.
unsigned index_of(std::uint32_t word) { return static_cast<unsigned>((std::uint64_t{word} * 64) >> 32); }

}  // namespace

// The last two arguments of chacha12_block are fixed at 0, so the block depends on the seed alone.
// Only three of its words are used, one for each table.
std::array<unsigned, 3> device_name_indexes(std::uint64_t seed) {
  auto block = chacha12_block(pcg32_expand_seed(seed), 0, 0);
  // Worked example: a word of 0x80000000 gives (2^31 * 64) >> 32 = 32, which is "silly" among the
  // adjectives. A word of 0xFFFFFFFF gives 63, the last entry.
  return {index_of(block[0]), index_of(block[1]), index_of(block[2])};
}

std::string device_name_from_seed(std::uint64_t seed) {
  auto idx = device_name_indexes(seed);
  std::string name;
  // Indexes {0, 0, 0} give "brave-amber-alpaca". No word contains '-', so the separators are
  // unambiguous.
  name.append(kAdjectives[idx[0]]).append("-").append(kColours[idx[1]]).append("-").append(kAnimals[idx[2]]);
  return name;
}

}  // namespace vorn_config
