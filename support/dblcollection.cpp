#include "support/dblcollection.h"

#include "support/console.h"

namespace glanoir {

namespace dblcollection_detail {

void ReportChainAnomaly(bool red) {
  static constexpr const char* kMessage = "anomalie de chaînage en sub\n";
  if (red) {
    MainConsole.PrintColor(kColourRed, "%s", kMessage);
  } else {
    MainConsole.Print("%s", kMessage);
  }
}

void ReportClearCrash(bool red) {
  static constexpr const char* kMessage = "crash sur clear\n";
  if (red) {
    MainConsole.PrintColor(kColourRed, "%s", kMessage);
  } else {
    MainConsole.Print("%s", kMessage);
  }
}

}  // namespace dblcollection_detail

DblCollection2::~DblCollection2() noexcept(false) {
  Clear();
  Unlink();
}

bool DblCollection2::WouldDestroyThis(const DblCollection2* node) const {
  for (const DblCollection2* head = this; head != nullptr; head = head->parent_) {
    if (head == node) return true;
  }
  return false;
}

DblCollection2* DblCollection2::Append(DblCollection2* node) {
  // A node in a head would leave that head counting and pointing at a node it no longer
  // holds; a node that holds this head would destroy it.
  if (node == nullptr || node->parent_ != nullptr || WouldDestroyThis(node)) return nullptr;
  DblCollection2* former_last = last_;
  dblcollection_detail::Chain::LinkLast(*this, node);
  return former_last;
}

void DblCollection2::Unlink() { dblcollection_detail::Chain::Unlink(*this, false); }

void DblCollection2::FreeAllMembers() { dblcollection_detail::Chain::FreeAll(*this); }

void DblCollection2::Clear() {
  while (first_ != nullptr && count_ != 0) {
    DblCollection2* member = first_;
    try {
      // The one place where the list acts on its ownership. The member stays linked while
      // it goes, so its destructor still sees its neighbours and its head; the base part
      // unlinks it last, even when a derived part threw.
      delete member;  // NOLINT(clang-analyzer-cplusplus.NewDelete): gone members leave
    } catch (...) {
      dblcollection_detail::ReportClearCrash(false);
      // The rest are left alone, but none may keep pointing at this head.
      FreeAllMembers();
      return;
    }
  }
}

}  // namespace glanoir
