#pragma once
// TExplorerView: one page of the explorer, showing one kind of control.
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

namespace holo {
class TComponent;
}  // namespace holo

namespace holo::explorer {

class TExplorerView : public QWidget {
  Q_OBJECT
 public:
  TExplorerView(const QString& Name, const QString& Title, QWidget* Parent = nullptr)
      : QWidget(Parent), FName(Name), FTitle(Title) {}
  // The short name (command line, screenshot file names) and the tab title.
  const QString& Name() const { return FName; }
  const QString& Title() const { return FTitle; }
  // Puts the view into a state that shows what it can do before a
  // screenshot is taken (a branch expanded, a record chosen).
  virtual void PrepareScreenshot() {}
  // Whether the view shows a real control (false for a place kept for one).
  virtual bool ShowsControl() const { return true; }

  // ---- forms (ExplorerForms.cpp) --------------------------------------------
  // The components the page's form holds, in the order they are written
  // (data components before the control); empty: the page has no form.
  virtual std::vector<TComponent*> FormComponents() { return {}; }
  // Those of them that stay when a form is opened: the form's values are
  // applied to them; the others are made anew.
  virtual std::vector<TComponent*> FormKeeps() { return FormComponents(); }
  // After a form was read: Made owns the components made anew.
  virtual void FormOpened(std::unique_ptr<TComponent> Made) {}
  // Writes the page as a form file / shows what a form file holds. On
  // failure returns false with the reason (file, line and property) and the
  // page shows what it showed.
  bool SaveForm(const QString& File, QString& Error);
  bool OpenForm(const QString& File, QString& Error);

 signals:
  // A line for the window's status bar.
  void status(const QString& Text);

 private:
  QString FName;
  QString FTitle;
};

}  // namespace holo::explorer
