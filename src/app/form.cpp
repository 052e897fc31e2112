/*
 * Keeps FormRegistry's list in step with each form's view: load creates the view, points its
 * events at the form, registers it, then runs onLoad; unload runs onUnload, deregisters, detaches
 * the events and drops the view. The destructor deregisters too.
 */
#include "app/form.h"

#include <algorithm>

namespace ov {

void FormRegistry::unloadAllBut(FormKind keep) {
  // Collected first because each unload erases from loaded_ during the walk.
  std::vector<Form*> others;
  for (Form* f : loaded_)
    if (f->kind() != keep) others.push_back(f);
  for (Form* f : others) f->unload();
}

void FormRegistry::unloadFromLastToFirstButOne() {
  while (loaded_.size() > 1) loaded_.back()->unload();
}

bool FormRegistry::isOwnWindow(Hwnd window) const {
  return std::any_of(loaded_.begin(), loaded_.end(),
                     [&](const Form* f) { return f->handle() == window; });
}

Form::Form(FormKind kind, Ui& ui, FormRegistry& registry)
    : kind_(kind), ui_(ui), registry_(registry) {}

Form::~Form() {
  auto& l = registry_.loaded_;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
}

FormView& Form::view() {
  if (!view_) load();
  return *view_;
}

void Form::load() {
  if (view_) return;
  view_ = ui_.createForm(kind_);
  view_->setEvents(this);
  registry_.loaded_.push_back(this);
  onLoad();
}

void Form::unload() {
  if (!view_) return;
  // Runs while the view still exists, so the form's unload steps can still use it.
  onUnload();
  auto& l = registry_.loaded_;
  l.erase(std::remove(l.begin(), l.end(), this), l.end());
  view_->setEvents(nullptr);
  view_.reset();
}

}  // namespace ov
