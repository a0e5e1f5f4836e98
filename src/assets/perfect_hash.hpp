// The hash shared by the asset packer (which searches a layout at build time) and the host
// (which only evaluates it). One pass over the key yields a bucket and two slot values; a
// bucket's pair of displacements sends each of its keys to its own slot:
//   slot = (f1 + d0 * f2 + d1) mod slot_count
#pragma once

#include <cstdint>
#include <string_view>

namespace velto::assets {

struct KeyHash {
  std::uint64_t bucket_part;
  std::uint32_t f1;
  std::uint32_t f2;
};

struct Displacement {
  std::uint32_t d0;
  std::uint32_t d1;
};

constexpr std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

constexpr KeyHash hash_key(std::string_view key, std::uint64_t seed) {
  std::uint64_t h = 0xcbf29ce484222325ULL ^ seed;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ULL;
  }
  std::uint64_t a = mix64(h);
  std::uint64_t b = mix64(h ^ 0x9e3779b97f4a7c15ULL);
  return KeyHash{a, static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(b >> 32)};
}

constexpr std::uint32_t bucket_of(const KeyHash& h, std::uint32_t bucket_count) {
  return static_cast<std::uint32_t>(h.bucket_part % bucket_count);
}

constexpr std::uint32_t slot_of(const KeyHash& h, Displacement d, std::uint32_t slot_count) {
  std::uint64_t f1 = h.f1 % slot_count;
  std::uint64_t f2 = h.f2 % slot_count;
  return static_cast<std::uint32_t>((f1 + std::uint64_t{d.d0} * f2 + d.d1) % slot_count);
}

}  // namespace velto::assets
