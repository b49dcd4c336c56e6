/*
 * Builds a fixed-size dialog that shows the texts of a version record and a clickable site link.
 * The constructor does all the work: it fills a sunken panel with labels, arranges them in a grid,
 * then sets the panel above an OK button. Afterwards the dialog acts through two connections only:
 * the link goes to the desktop's URL handler, and the button accepts the dialog.
 */
#include "ui/aboutbox.h"

#include <QDesktopServices>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QUrl>
#include <QVBoxLayout>

#include "support/versioninfo.h"

namespace glanoir {
namespace {

// The parent widget owns the label, so callers need not delete it.
QLabel* Label(QWidget* parent, const char* name, const std::string& text) {
  auto* label = new QLabel(QString::fromStdString(text), parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

TAboutBox::TAboutBox(const TVersion& version, QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle("A propos");
  auto* panel = new QFrame(this);
  panel->setObjectName("Panel1");
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Sunken);

  auto* icon = new QLabel(panel);
  icon->setObjectName("ProgramIcon");
  icon->setPixmap(style()->standardIcon(QStyle::SP_DesktopIcon).pixmap(48, 48));
  QLabel* product = Label(panel, "ProductName", version.product_name);
  product->setStyleSheet("color: navy; font-weight: bold; font-family: Arial, sans-serif;");
  QLabel* number = Label(panel, "Version", "Version=" + version.file_version);
  QLabel* description = Label(panel, "Description", version.description);
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  const char* maroon = "color: maroon; font-weight: bold; font-family: Arial, sans-serif;";
  QLabel* company = Label(panel, "Societe", version.company);
  company->setStyleSheet(maroon);
  QLabel* legal = Label(panel, "Copyright", version.legal_notice);
  legal->setStyleSheet(maroon);
  QLabel* trademark = Label(panel, "TradeMark", version.trademarks);
  auto* site = new QLabel(panel);
  site->setObjectName("Label2");
  // The one argument replaces both %1 markers, so the link target and the visible text cannot
  // differ.
  site->setText(QString("<a href=\"%1\" style=\"color: blue;\">%1</a>").arg(kSiteAddress));
  site->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  site->setCursor(Qt::PointingHandCursor);
  // QLabel does not open external links unless told to; it emits this signal instead.
  connect(site, &QLabel::linkActivated,
          [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });

  auto* grid = new QGridLayout(panel);
  // The icon spans the product and version rows in column 0; the rows below span both columns.
  grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(product, 0, 1);
  grid->addWidget(number, 1, 1);
  grid->addWidget(description, 2, 0, 1, 2);
  grid->addWidget(company, 3, 0, 1, 2);
  grid->addWidget(legal, 4, 0, 1, 2);
  grid->addWidget(trademark, 5, 0, 1, 2);
  grid->addWidget(site, 6, 0, 1, 2);

  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(panel);
  layout->addWidget(ok, 0, Qt::AlignCenter);
  // The size hint counts only what is already laid out, so this comes last. A hint of 300 by 260
  // gives 340 by 260.
  setFixedSize(sizeHint().expandedTo(QSize(340, 240)));
}

}  // namespace glanoir
