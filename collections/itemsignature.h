// ItemSignature, the signature an item carries: a TBmp that keeps the prepared form
// searches score, and that tells its item of every change, so that no search ever scores
// a form made from bytes that are gone. Read it as a `const TBmp&`; change it through its
// own members, which mirror TBmp's. UI thread, like its item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <string>

#include "similarity/bmp.h"
#include "similarity/preparedsignature.h"

namespace glanoir {

class TSerieItem;

class ItemSignature {
 public:
  // Empty; `owner` is the item that holds this signature and outlives it.
  explicit ItemSignature(TSerieItem& owner) noexcept : owner_(&owner) {}
  ItemSignature(const ItemSignature&) = delete;
  // Takes the other's bytes; each signature keeps its own item.
  ItemSignature& operator=(const ItemSignature& other);
  ItemSignature& operator=(TBmp signature);

  // NOLINTNEXTLINE(google-explicit-constructor): reads as the TBmp it holds
  operator const TBmp&() const noexcept { return bmp_; }
  [[nodiscard]] const TBmp& Bmp() const noexcept { return bmp_; }

  [[nodiscard]] bool Empty() const { return bmp_.Empty(); }
  [[nodiscard]] std::size_t Size() const { return bmp_.Size(); }
  [[nodiscard]] std::span<const std::uint8_t> Bytes() const { return bmp_.Bytes(); }
  [[nodiscard]] bool IsUniform() const { return bmp_.IsUniform(); }
  [[nodiscard]] double Correlate(const TBmp& other, std::string* result, double threshold) const {
    return bmp_.Correlate(other, result, threshold);
  }
  [[nodiscard]] bool Write(std::FILE* file) const { return bmp_.Write(file); }
  [[nodiscard]] bool Write(std::ostream& stream) const { return bmp_.Write(stream); }

  // As TBmp's members of the same names; each one counts as a change, even when it leaves
  // the bytes as they were.
  void Load(const std::string& path, int height, int width);
  [[nodiscard]] bool Read(std::FILE* file);
  [[nodiscard]] bool Read(std::istream& stream);
  void Assign(std::span<const std::uint8_t> bytes);
  void Clear();

  // The prepared form of the bytes held now, made on the first call after a change. The
  // reference stays valid until the next change.
  [[nodiscard]] const PreparedSignature& Prepared() const;

  friend bool operator==(const ItemSignature& a, const ItemSignature& b) {
    return a.bmp_ == b.bmp_;
  }
  friend bool operator==(const ItemSignature& a, const TBmp& b) { return a.bmp_ == b; }

 private:
  // Drops the prepared form and tells the item.
  void Changed() noexcept;

  TSerieItem* owner_;
  TBmp bmp_;
  mutable std::unique_ptr<PreparedSignature> prepared_;
};

}  // namespace glanoir
