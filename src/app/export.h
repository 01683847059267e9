#pragma once

#include <QString>

#include <functional>
#include <string>

class QWidget;

// The platform's save-file dialog suggesting `suggested_name`, opened in
// `start_folder` (empty: where the dialog opens by itself); a name given
// without an extension gets `suffix`. Empty when cancelled.
QString ask_save_file(QWidget* parent, const QString& suggested_name, const QString& suffix,
                      const QString& start_folder = {});

// Saves the received-data record of the current search into a text file the
// user picks. The dialog and the message boxes are replaceable for tests.
class RawExport {
 public:
  static constexpr const char* SUGGESTED_NAME = "velmori_debug.txt";
  static constexpr const char* DEFAULT_SUFFIX = "txt";

  // `read_record` gives the client's received-data text (safe from any thread).
  RawExport(std::function<std::string()> read_record, QWidget* parent);

  // Returns the chosen path, or an empty text when the user cancels.
  std::function<QString()> ask_path;
  std::function<void(const QString& title, const QString& text)> inform;
  std::function<void(const QString& title, const QString& text)> warn;

  void save_raw();
  // Writes `text` to `path`, with a warning when that fails.
  bool save_to(const QString& path, const std::string& text);

  // Writes `text` as UTF-8 with the platform's line breaks, through a
  // temporary file in the same folder, so a failure leaves any earlier file
  // as it was. Gives the reason of a failure, or an empty text.
  static QString write_text(const QString& path, const std::string& text);
  // A name without an extension gets ".txt", or ".suffix".
  static QString with_suffix(const QString& path, const QString& suffix = DEFAULT_SUFFIX);

 private:
  std::function<std::string()> _read_record;
};
