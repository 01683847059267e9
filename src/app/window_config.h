#pragma once

#include "app/app_paths.h"
#include "app/credential_store.h"
#include "build_config.h"
#include "dictionary/client.h"
#include "kanji/kanji_source.h"
#include "local_dictionary/local_source.h"
#include "names/name_source.h"
#include "translation/translator.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

class QWidget;

// What the window is built from. The defaults are the build settings and the
// user's home folder; tests point the services at fakes and record the pauses.
struct WindowConfig {
  std::string service_origin = build_config::SERVICE_ORIGIN;
  // With no service origin the window searches the local dictionary read from this file.
  std::string edict_path = LocalDictionary::EDICT_PATH;
  // Loads that dictionary in place of reading edict_path (tests hold or fail the load).
  LocalSource::Loader local_loader;
  // The names searched beside the words of the local dictionary (ENAMDICT).
  std::string enamdict_path = NameDictionary::ENAMDICT_PATH;
  VelmoriClient::Pause client_pause;
  std::chrono::milliseconds client_timeout = VelmoriClient::TIMEOUT;  // tests shorten it
  TranslatorConfig translator;
  std::string home;  // empty: the user's home folder
  std::function<std::string()> find_home;  // finds that folder; empty: platform::home_dir
  // Tests keep their entries apart from the user's remembered keys.
  std::string credential_service = CredentialStore::SERVICE;
  // Where the keys are remembered. Empty: the platform's store under credential_service.
  std::shared_ptr<KeyStore> key_store;
  // Asks for a file to save to (empty: cancelled), the dialog starting in `start_folder`
  // (empty: where the dialog starts by itself). Empty: the platform's dialog.
  std::function<QString(QWidget* parent, const QString& suggested_name, const QString& start_folder)>
      ask_save_path;
  // Shows an information message. Empty: a message box.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_info;
  // Shows a warning message. Empty: a message box.
  std::function<void(QWidget* parent, const QString& title, const QString& text)> show_warning;
  // The kanji cards' data, and how long the pointer rests on a kanji before its card shows.
  std::string kanjidic_path = KanjiDictionary::KANJIDIC_PATH;
  // Loads the kanji data in place of reading kanjidic_path (tests hold the load).
  KanjiSource::Loader kanji_loader;
  int kanji_card_delay_ms = 300;
  // How long an AnkiConnect request may take.
  std::chrono::milliseconds anki_timeout = std::chrono::seconds(10);
};

// Where the entries, their translations and the kanji come from: one of each for the
// program, shared by every view of a search.
struct SearchSources {
  std::shared_ptr<LocalSource> local;  // the same object as source, or null with a service origin
  std::shared_ptr<NameSource> names;   // with local only
  std::shared_ptr<EntrySource> source;
  std::shared_ptr<Translator> translator;
  std::shared_ptr<KanjiSource> kanji;

  // Starts the loads that run on threads of their own. `dictionary_ready` runs on the loading
  // thread once the local dictionary can be searched, `kanji_done` once the kanji data are read.
  // The same dictionary, names, Translator and kanji for another view, with an entry source of
  // its own: its searches leave this one's received-data record alone.
  SearchSources sibling(const WindowConfig& config) const;

  static SearchSources make(const WindowConfig& config, const AppPaths& paths, std::function<void()> dictionary_ready,
                            std::function<void()> kanji_done);
};
