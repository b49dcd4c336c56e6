// The About box: what the program says of itself, from its version table.
#pragma once

#include <string>

#include <QDialog>

namespace glanoir {

class TVersion;

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  TAboutBox(const TVersion& version, QWidget* parent = nullptr);

  // The maker's site that Label2 opens.
  static constexpr const char* kSiteAddress = "https://orvane.invalid/glanoir";
};

}  // namespace glanoir
