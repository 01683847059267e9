/*
 * at() rebuilds the toolkit's menu around our own actions, asking the callables for the state at
 * that moment. selected_word() supplies the search term, both to enable the action and again when
 * it is triggered. The view, the learner and all callables except extend must be set first.
 */
#include "app/result_menu.h"

#include "app/learner_tools.h"
#include "app/result_view.h"
#include "common/text.h"
#include "keep/entry_word.h"

#include <QMenu>

std::string ResultMenu::selected_word() const {
  QString selected = view->textCursor().selectedText();
  // Qt marks line ends in selectedText() with U+2029 or U+2028, not '\n': 猫, U+2029, 犬 becomes "猫
  // 犬".
  for (const QChar separator : {QChar(QChar::ParagraphSeparator), QChar(QChar::LineSeparator),
                                QChar(QChar::ObjectReplacementCharacter), QChar('\t')}) {
    selected.replace(separator, QLatin1Char(' '));
  }
  selected.remove(QChar(0x2060));  // joins a split text's characters
  return text::trim(selected.toStdString());
}

QMenu* ResultMenu::at(const QPoint& pos) const {
  QMenu* menu = view->createStandardContextMenu();
  // Our own copy stands first; the toolkit's would be a second one.
  for (QAction* action : menu->actions()) {
    if (action->objectName() == QLatin1String("edit-copy")) menu->removeAction(action);
  }
  // Null if the menu is empty; insertActions() then appends.
  QAction* before = menu->actions().value(0);

  auto* copy = new QAction(QStringLiteral("コピー"), menu);
  copy->setEnabled(view->textCursor().hasSelection());
  QObject::connect(copy, &QAction::triggered, view, &QTextEdit::copy);

  auto* look_up = new QAction(QStringLiteral("選択した語を検索"), menu);
  look_up->setEnabled(!busy() && !selected_word().empty());
  // Captures a copy of this struct, so the action does not depend on the original's lifetime.
  QObject::connect(look_up, &QAction::triggered, menu, [menu = *this] { menu.search(menu.selected_word()); });

  auto* anki_file = new QAction(QStringLiteral("Anki用TSVを保存…"), menu);
  anki_file->setEnabled(!busy() && !rows().empty());
  QObject::connect(anki_file, &QAction::triggered, menu, save_anki);

  menu->insertActions(before, {copy, look_up, anki_file});
  if (before) menu->insertSeparator(before);

  // The entry under the pointer; the search's entries are the worker's while it runs.
  const auto row = row_of_block(rows(), static_cast<std::size_t>(view->cursorForPosition(pos).blockNumber()));
  std::optional<KeptWord> word;
  // busy() is tested before entries() is called.
  if (row && !busy()) word = word_at(rows(), *row, entries());
  learner->add_actions(menu, before, word);
  if (extend) extend(menu);
  return menu;
}
