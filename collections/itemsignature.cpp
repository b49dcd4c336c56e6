/*
 * Changes the bytes first and calls Changed() last, so the item is told once the new ones are in
 * place; the prepared form is rebuilt only on demand.
 */
#include "collections/itemsignature.h"

#include <utility>

#include "collections/serieitem.h"

namespace glanoir {

ItemSignature& ItemSignature::operator=(const ItemSignature& other) {
  // Self-assignment keeps the prepared form and tells the item nothing.
  if (this != &other) {
    bmp_ = other.bmp_;
    Changed();
  }
  return *this;
}

ItemSignature& ItemSignature::operator=(TBmp signature) {
  bmp_ = std::move(signature);
  Changed();
  return *this;
}

void ItemSignature::Load(const std::string& path, int height, int width) {
  bmp_.Load(path, height, width);
  Changed();
}

bool ItemSignature::Read(std::FILE* file) {
  const bool read = bmp_.Read(file);
  // Runs after a failed read too, since the attempt may have altered the bytes.
  Changed();
  return read;
}

bool ItemSignature::Read(std::istream& stream) {
  const bool read = bmp_.Read(stream);
  Changed();
  return read;
}

void ItemSignature::Assign(std::span<const std::uint8_t> bytes) {
  bmp_.Assign(bytes);
  Changed();
}

void ItemSignature::Clear() {
  bmp_.Clear();
  Changed();
}

const PreparedSignature& ItemSignature::Prepared() const {
  if (!prepared_) prepared_ = std::make_unique<PreparedSignature>(bmp_);
  return *prepared_;
}

void ItemSignature::Changed() noexcept {
  // Dropped before the item is told, so a Prepared() call made from SignatureChanged() cannot
  // return the old form.
  prepared_.reset();
  owner_->SignatureChanged();
}

}  // namespace glanoir
