/*
 * Saves the received-data record to a text file that the user picks. save_raw() checks that there
 * is something to save, asks for a path, completes its extension and passes a fresh reading of the
 * record to save_to(), which writes it and warns on failure. Errors travel as texts, where an
 * empty one means success.
 */
#include "app/export.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSaveFile>

#include <utility>

#include "common/platform.h"

namespace {

const QString TITLE = QStringLiteral("保存");
const QString NOTHING_YET = QStringLiteral("まだ検索結果がありません。");
const QString NOT_SAVED = QStringLiteral("ファイルを保存できませんでした: ");

}  // namespace

QString ask_save_file(QWidget* parent, const QString& suggested_name, const QString& suffix,
                      const QString& start_folder) {
  // The dialog adds the suffix itself, so its overwrite question names the
  // file that will really be written.
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(suffix);
  if (!start_folder.isEmpty()) dialog.setDirectory(start_folder);
  dialog.selectFile(suggested_name);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList files = dialog.selectedFiles();
  return files.isEmpty() ? QString() : files.first();
}

// The default dialogs capture the parent as a plain pointer, so it must outlive their use.
RawExport::RawExport(std::function<std::string()> read_record, QWidget* parent)
    : ask_path([parent] {
        return ask_save_file(parent, QString::fromLatin1(SUGGESTED_NAME), QString::fromLatin1(DEFAULT_SUFFIX));
      }),
      inform([parent](const QString& title, const QString& text) {
        QMessageBox::information(parent, title, text);
      }),
      warn([parent](const QString& title, const QString& text) {
        QMessageBox::warning(parent, title, text);
      }),
      _read_record(std::move(read_record)) {}

void RawExport::save_raw() {
  // Checked before the dialog, so the user isn't asked for a name when there is nothing to write.
  if (_read_record().empty()) {
    inform(TITLE, NOTHING_YET);
    return;
  }
  const QString chosen = ask_path();
  if (chosen.isEmpty()) return;
  // The real dialog already adds the suffix; this covers a replaced ask_path that returns a bare
  // name.
  const QString path = with_suffix(chosen);
  // Pages that arrived while the dialog was open belong in the file too.
  save_to(path, _read_record());
}

bool RawExport::save_to(const QString& path, const std::string& text) {
  const QString reason = write_text(path, text);
  if (!reason.isEmpty()) warn(TITLE, NOT_SAVED + reason);
  return reason.isEmpty();
}

QString RawExport::with_suffix(const QString& path, const QString& suffix) {
  // Any extension counts: "list" becomes "list.txt", while "list.v2" stays as it is.
  if (!QFileInfo(path).suffix().isEmpty()) return path;
  return path + QLatin1Char('.') + suffix;
}

QString RawExport::write_text(const QString& path, const std::string& text) {
  const std::string data = platform::native_line_breaks(text);
  QSaveFile file(path);
  // A file the user may write, in a folder that takes no new file: write it in place.
  file.setDirectWriteFallback(true);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  // The size is compared after line breaks were converted, in bytes. A short write counts as a
  // failure just as an error does.
  if (file.write(data.data(), static_cast<qint64>(data.size())) != static_cast<qint64>(data.size())) {
    // Taken before cancelWriting(), which may change the file's error state.
    const QString reason = file.errorString();
    file.cancelWriting();
    return reason;
  }
  // Where a temporary file is used, it takes the target's place only here, so a failure up to this
  // point leaves the target untouched.
  if (!file.commit()) return file.errorString();
  return {};
}
