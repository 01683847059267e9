#include "app/window_config.h"

SearchSources SearchSources::make(const WindowConfig& config, const AppPaths& paths,
                                  std::function<void()> dictionary_ready, std::function<void()> kanji_done) {
  SearchSources made;
  TranslatorConfig translator_config = config.translator;
  if (translator_config.cache_path.empty()) {
    translator_config.cache_path = paths.cache;
    translator_config.cache_file = paths.has_home();
  }
  if (config.service_origin.empty()) {
    // Loads on its own thread: the window never waits for it.
    made.local = config.local_loader
                     ? std::make_shared<LocalSource>(config.local_loader, config.edict_path, std::move(dictionary_ready))
                     : std::make_shared<LocalSource>(config.edict_path, paths.index_dir, std::move(dictionary_ready));
    // The names load on a thread of their own: the words never wait for them.
    made.names = std::make_shared<NameSource>(config.enamdict_path, paths.index_dir);
    made.local->set_names(made.names);
    made.source = made.local;
  } else {
    made.source = std::make_shared<VelmoriClient>(config.service_origin, config.client_pause, config.client_timeout);
  }
  made.translator = std::make_shared<Translator>("", "", "auto", std::move(translator_config));
  made.kanji = config.kanji_loader
                   ? std::make_shared<KanjiSource>(config.kanji_loader, config.kanjidic_path, std::move(kanji_done))
                   : std::make_shared<KanjiSource>(config.kanjidic_path, std::move(kanji_done));
  return made;
}

SearchSources SearchSources::sibling(const WindowConfig& config) const {
  SearchSources other = *this;
  if (local) {
    // Loaded once: the sibling waits for this one's load on a thread of its own, and fails with it.
    other.local = std::make_shared<LocalSource>([words = local] { return words->wait_ready(); }, config.edict_path);
    other.local->set_names(names);
    other.source = other.local;
  } else {
    other.source = std::make_shared<VelmoriClient>(config.service_origin, config.client_pause, config.client_timeout);
  }
  return other;
}
