/*
 * Collects the text view's context menu and two file dialog texts before and after
 * install_qt_texts(), then checks that no Japanese menu text is one of the English ones. The
 * translator works for the whole application, so the texts are taken while it is installed and
 * compared after its removal.
 */
#include "app/qt_texts.h"

#include <QApplication>
#include <QMenu>
#include <QTextEdit>
#include <QTranslator>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The menu is built anew on each call, so its texts follow the translators installed then; the
// caller owns it.
QStringList menu_texts(QTextEdit& view) {
  std::unique_ptr<QMenu> menu(view.createStandardContextMenu());
  QStringList texts;
  for (const QAction* action : menu->actions())
    if (!action->isSeparator()) texts.append(action->text());
  return texts;
}

TEST(QtTexts, TheViewsMenuAndTheFileDialogSpeakJapanese) {
  QTextEdit view;
  view.setPlainText("犬");
  const QStringList english = menu_texts(view);
  ASSERT_TRUE(english.join(",").contains("&Undo")) << english.join(",").toStdString();

  QTranslator* texts = install_qt_texts(qApp);
  ASSERT_NE(texts, nullptr) << "qtbase_ja.qm is missing: Debian's qt6-translations-l10n";
  const QStringList japanese = menu_texts(view);
  const QString save_as = QCoreApplication::translate("QFileDialog", "Save As");
  const QString look_in = QCoreApplication::translate("QFileDialog", "Look in:");
  // Other tests expect Qt's English.
  QCoreApplication::removeTranslator(texts);
  delete texts;

  ASSERT_EQ(japanese.size(), english.size());
  for (const QString& text : japanese) EXPECT_FALSE(english.contains(text)) << text.toStdString();
  EXPECT_TRUE(japanese.join(",").contains("元に戻す(&U)")) << japanese.join(",").toStdString();
  EXPECT_NE(save_as, "Save As");
  EXPECT_NE(look_in, "Look in:");
}

}  // namespace
