/*
 * Lays the form out as a two-column grid with one labelled line edit per row, each kept in
 * lineEdits_ under its object name. A last row holds OK and Cancel across both columns. Text goes
 * in through fromAnsi and comes out through toAnsi, so callers deal only in the core's strings.
 */
#include "platform/qt/net_config_fields.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "platform/qt/ansi_text.h"

namespace ov::qt {

NetConfigFields::NetConfigFields(QWidget* window, std::function<void(const std::string&)> onButton) {
  struct Field {
    const char* name;
    const char* label;
  };
  static const Field kFields[] = {{"txtServerName", "Server Name or IP Address"},
                                  {"txtTCPIpPort", "TCP/IP Port"},
                                  {"txtHttpPort", "HTPP Port"},
                                  {"txtWorkstationName", "Workstation Name"}};
  auto* grid = new QGridLayout(window);
  int row = 0;
  for (const Field& f : kFields) {
    auto* edit = new QLineEdit(window);
    edit->setObjectName(QString::fromLatin1(f.name));
    auto* label = new QLabel(QString::fromLatin1(f.label), window);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1);
    lineEdits_[f.name] = edit;
    ++row;
  }
  auto* buttons = new QHBoxLayout;
  for (const char* name : {"cmdOK", "cmdCancel"}) {
    // The name is compared as text, not as a pointer: cmdOK gets the caption OK and every other
    // name gets Cancel.
    auto* button = new QPushButton(QString::fromLatin1(name == std::string("cmdOK") ? "OK" : "Cancel"), window);
    button->setObjectName(QString::fromLatin1(name));
    // Each button keeps its own copy of onButton and of its name, so the callback hears which
    // button was clicked.
    QObject::connect(button, &QPushButton::clicked, window, [onButton, id = std::string(name)] { onButton(id); });
    buttons->addWidget(button);
  }
  // After the four fields, row is 4, so the buttons take row 4, spanning columns 0 and 1.
  grid->addLayout(buttons, row, 0, 1, 2);
}

void NetConfigFields::setFieldText(const std::string& name, const std::string& text) {
  auto it = lineEdits_.find(name);
  // A name with no field is ignored.
  if (it != lineEdits_.end()) it->second->setText(fromAnsi(text));
}

std::string NetConfigFields::fieldText(const std::string& name) const {
  auto it = lineEdits_.find(name);
  // A name with no field gives an empty string, the same as an empty field.
  return it == lineEdits_.end() ? std::string() : toAnsi(it->second->text());
}

}  // namespace ov::qt
