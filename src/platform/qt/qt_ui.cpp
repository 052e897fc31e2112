#include "platform/qt/qt_ui.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>
#include <algorithm>

#include "platform/qt/ansi_text.h"
#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_screen.h"
#include "platform/qt/screen_cover.h"
#include "platform/qt/window_order.h"

namespace ov::qt {

namespace {

constexpr int kHttpPort = 80;

}  // namespace

QtUi::QtUi(QtScreen& screen, std::string programFolder)
    : screen_(screen),
      programFolder_(std::move(programFolder)),
      tags_{"OVWidth", "OVHeight", "ovVerticalPosition", "ovHorizontalPosition"} {
  const QString folder = QDir::cleanPath(fromAnsi(programFolder_));
  if (QDir::isAbsolutePath(folder)) ownFolder_ = folder.endsWith('/') ? folder : folder + '/';
  // Hidden forms are normal; the program ends by its own decision only.
  QApplication::setQuitOnLastWindowClosed(false);
  screen_.onDisplayChanged([this, alive = alive_] {
    if (*alive) displayChanged();
  });
}

QtUi::~QtUi() {
  *alive_ = false;
  delete sound_;
  // Windows closed from inside their own handlers go with the user interface.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void QtUi::setServerAddress(const std::string& address) {
  const QUrl url(fromAnsi(address), QUrl::StrictMode);
  QString host;
  int port = -1;
  if (url.isValid() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty() &&
      !url.host().isEmpty()) {
    host = url.host(QUrl::FullyEncoded);
    port = url.port(kHttpPort);
  }
  if (host == serverHost_ && port == serverPort_) return;
  serverHost_ = host;
  serverPort_ = port;
  for (QtFormView* form : forms_) form->ownPagesChanged();
}

bool QtUi::isOwnPage(const QUrl& url) const {
  if (url.isLocalFile())
    return !ownFolder_.isEmpty() && url.host().isEmpty() &&
           QDir::cleanPath(url.toLocalFile()).startsWith(ownFolder_);
  return !serverHost_.isEmpty() && url.scheme() == QLatin1String("http") && url.userInfo().isEmpty() &&
         url.host(QUrl::FullyEncoded) == serverHost_ && url.port(kHttpPort) == serverPort_;
}

QStringList QtUi::ownPagePatterns() const {
  QStringList patterns;
  // Written as the browser writes addresses: the default port left out, an
  // IPv6 address in brackets.
  if (!serverHost_.isEmpty()) {
    const QString host = serverHost_.contains(':') ? '[' + serverHost_ + ']' : serverHost_;
    const QString port = serverPort_ == kHttpPort ? QString() : ':' + QString::number(serverPort_);
    patterns << QStringLiteral("http://%1%2/*").arg(host, port);
  }
  if (!ownFolder_.isEmpty()) patterns << QUrl::fromLocalFile(ownFolder_).toString(QUrl::FullyEncoded) + '*';
  return patterns;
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

void QtUi::setScreenCover(ScreenCover* cover) {
  cover_ = cover;
  if (cover_) cover_->setOrder([this] { return windowsBottomFirst(); });
}

void QtUi::raised(QtFormView* form) {
  form->setRaisedAt(++raises_);
  if (cover_) cover_->orderChanged();
}

std::vector<QWidget*> QtUi::windowsBottomFirst() const {
  std::vector<OwnWindow> own;
  for (QtFormView* form : forms_)
    if (form->window()->isVisible()) own.push_back({form->window(), layerOf(form->kind()), form->raisedAt()});
  std::uint64_t opened = 0;
  for (const QPointer<QWidget>& box : boxes_)
    if (box && box->isVisible()) own.push_back({box, WindowLayer::MessageBox, ++opened});
  // The toolkit's own windows (a list's drop-down, a tool tip) stay on top.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || !w->testAttribute(Qt::WA_WState_Created)) continue;
    const bool listed = std::any_of(own.begin(), own.end(), [w](const OwnWindow& o) { return o.widget == w; });
    if (!listed) own.push_back({w, WindowLayer::Popup, 0});
  }
  return stackingOrder(std::move(own));
}

// The box belongs to the dialog on top (the one that asked, as a rule), else
// to the window on top: it stands above it, and a window manager keeps it there.
void QtUi::messageBox(const std::string& text, const std::string& caption) {
  QWidget *owner = nullptr, *dialog = nullptr;
  for (QWidget* w : windowsBottomFirst())
    for (QtFormView* form : forms_)
      if (form->window() == w) {
        owner = w;
        if (layerOf(form->kind()) == WindowLayer::Dialog) dialog = w;
      }
  if (dialog) owner = dialog;
  QPointer<QMessageBox> box = new QMessageBox(QMessageBox::NoIcon, fromAnsi(caption), fromAnsi(text),
                                              QMessageBox::Ok, owner);
  boxes_.push_back(box.data());
  if (cover_) cover_->orderChanged();
  box->exec();
  // The owner may have gone meanwhile, and the box with it.
  std::erase_if(boxes_, [&](const QPointer<QWidget>& b) { return !b || b == box.data(); });
  delete box.data();
  if (cover_) cover_->orderChanged();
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
