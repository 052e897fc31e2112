#pragma once
// The forms, the message box and sounds on Qt Widgets.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ports/log.h"
#include "platform/ports/ui.h"

class QSoundEffect;
class QWidget;

namespace ov::qt {

class QtScreen;
class QtFormView;
class ScreenCover;

class QtUi : public Ui {
 public:
  // `programFolder` is where sounds are looked up.
  QtUi(QtScreen& screen, std::string programFolder);
  ~QtUi() override;

  std::unique_ptr<FormView> createForm(FormKind kind) override;
  void messageBox(const std::string& text, const std::string& caption) override;
  void playSound(const std::string& file) override;
  bool setCodePage(int codePage) override;
  void setServerAddress(const std::string& address) override;

  // Whether `url` is one of the café server's pages (same scheme, host and
  // port) or a file in the program folder.
  bool isOwnPage(const QUrl& url) const;
  // The same pages as browser glob patterns, for the page bridge.
  QStringList ownPagePatterns() const;

  const QtScreen& screen() const { return screen_; }
  // Every live form, in creation order.
  const std::vector<QtFormView*>& forms() const { return forms_; }
  // Tag names whose values each page load reads for tagValue; the page
  // parameters are there from the start.
  const std::vector<std::string>& collectedTags() const { return tags_; }
  void collectTag(const std::string& tagName);

  // What the desktop does for the lock; none by default.
  void setScreenCover(ScreenCover* cover);
  ScreenCover* screenCover() const { return cover_; }
  // The program's visible top-level windows in the order they must stand,
  // bottom first (window_order.h); the keyboard belongs to the last.
  std::vector<QWidget*> windowsBottomFirst() const;
  // A form was shown or activated: it goes to the top of its layer.
  void raised(QtFormView* form);

  // Where the forms write what went wrong; nowhere by default.
  void setLog(Log* log) { log_ = log; }
  void log(const std::string& text) const {
    if (log_) log_->write("ui", text);
  }
  // The workstation's name, for the lock's stand-in while its page is gone.
  void setWorkstationName(std::function<std::string()> name) { workstationName_ = std::move(name); }
  std::string workstationName() const { return workstationName_ ? workstationName_() : std::string(); }

 private:
  friend class QtFormView;
  void formCreated(QtFormView* form);
  void formDestroyed(QtFormView* form);
  void displayChanged();

  QtScreen& screen_;
  std::string programFolder_;
  QString ownFolder_;        // the program folder, cleaned, with a trailing "/"
  QString serverHost_;       // in its ASCII form; empty: no server pages
  int serverPort_ = -1;
  std::vector<QtFormView*> forms_;
  std::vector<std::string> tags_;
  std::vector<QPointer<QWidget>> boxes_;  // message boxes open now, oldest first
  std::uint64_t raises_ = 0;
  ScreenCover* cover_ = nullptr;
  Log* log_ = nullptr;
  std::function<std::string()> workstationName_;
  QSoundEffect* sound_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ov::qt
