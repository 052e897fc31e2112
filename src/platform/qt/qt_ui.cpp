#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSoundEffect>
#include <QUrl>
#include <algorithm>

#include "platform/qt/ansi_text.h"
#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_screen.h"

namespace ov::qt {

QtUi::QtUi(QtScreen& screen, std::string programFolder)
    : screen_(screen),
      programFolder_(std::move(programFolder)),
      tags_{"OVWidth", "OVHeight", "ovVerticalPosition", "ovHorizontalPosition"} {
  // Hidden forms are normal; the program ends by its own decision only.
  QApplication::setQuitOnLastWindowClosed(false);
  screen_.onDisplayChanged([this, alive = alive_] {
    if (*alive) displayChanged();
  });
}

QtUi::~QtUi() {
  *alive_ = false;
  delete sound_;
}

std::unique_ptr<FormView> QtUi::createForm(FormKind kind) {
  return std::make_unique<QtFormView>(*this, kind);
}

void QtUi::formCreated(QtFormView* form) { forms_.push_back(form); }

void QtUi::formDestroyed(QtFormView* form) {
  forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
}

void QtUi::collectTag(const std::string& tagName) {
  if (std::find(tags_.begin(), tags_.end(), tagName) == tags_.end()) tags_.push_back(tagName);
}

void QtUi::displayChanged() {
  // A handler may unload forms: tell only those still alive.
  const std::vector<QtFormView*> snapshot = forms_;
  for (QtFormView* form : snapshot) {
    if (std::find(forms_.begin(), forms_.end(), form) == forms_.end()) continue;
    if (FormEvents* events = form->events()) events->onDisplayChanged();
  }
}

void QtUi::messageBox(const std::string& text, const std::string& caption) {
  QMessageBox box(QMessageBox::NoIcon, fromAnsi(caption), fromAnsi(text), QMessageBox::Ok);
  box.exec();
}

bool QtUi::setCodePage(int codePage) { return qt::setCodePage(codePage); }

void QtUi::playSound(const std::string& file) {
  QString path = QDir::fromNativeSeparators(fromAnsi(file));
  if (QFileInfo(path).isRelative()) path = QDir(fromAnsi(programFolder_)).filePath(path);
  if (!QFileInfo(path).isFile()) {
    QApplication::beep();
    return;
  }
  if (!sound_) sound_ = new QSoundEffect;
  sound_->stop();
  sound_->setSource(QUrl::fromLocalFile(path));
  sound_->play();
}

}  // namespace ov::qt
