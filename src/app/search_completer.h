#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QCompleter;
class QFont;
class QLineEdit;

// The search field's list of completions, made anew for what was typed. Return in the open
// list searches what the field shows.
class SearchCompleter : public QObject {
  Q_OBJECT

 public:
  using Words = std::function<std::vector<std::string>(const QString& typed)>;

  // `search` searches what the field shows.
  SearchCompleter(QLineEdit* field, Words words, std::function<void()> search, QObject* parent);
  ~SearchCompleter() override;

  QCompleter* completer() const { return _completer; }
  // The list for `typed` (all it offers when empty).
  void refresh(const QString& typed = {});
  void set_font(const QFont& font);
  // Closes the list; false when it was not open.
  bool close_list();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPointer<QLineEdit> _field;
  Words _words;
  std::function<void()> _search;
  QCompleter* _completer = nullptr;
};
