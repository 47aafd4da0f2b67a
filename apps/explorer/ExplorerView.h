#pragma once
// TExplorerView: one page of the explorer, showing one kind of control.
#include <QString>
#include <QWidget>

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

 signals:
  // A line for the window's status bar.
  void status(const QString& Text);

 private:
  QString FName;
  QString FTitle;
};

}  // namespace holo::explorer
