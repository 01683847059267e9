#include "app/qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

QTranslator* install_qt_texts(QCoreApplication* app) {
  auto* texts = new QTranslator(app);
  // Debian's qt6-translations-l10n; qtbase holds the widgets' and dialogs' texts.
  if (!texts->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(texts)) {
    delete texts;
    return nullptr;
  }
  return texts;
}
