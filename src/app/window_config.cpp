#include "app/window_config.h"

SearchSources SearchSources::make(const WindowConfig& config, const AppPaths& paths,
                                  std::function<void()> dictionary_ready, std::function<void()> kanji_done) {
  SearchSources made;
  TranslatorConfig translator_config = config.translator;
  if (translator_config.cache_path.empty()) {
    translator_config.cache_path = paths.cache;
    translator_config.cache_file = paths.has_home();
  }
  const std::shared_ptr<LoadStarts> starts = made.starts;
  if (config.service_origin.empty()) {
    // Loads on its own thread once the window has painted: the window never waits for it.
    auto ready = [starts, dictionary_ready = std::move(dictionary_ready)] {
      starts->words_ready.open();
      if (dictionary_ready) dictionary_ready();
    };
    made.local = config.local_loader
                     ? std::make_shared<LocalSource>(config.local_loader, config.edict_path, std::move(ready), starts->painted)
                     : std::make_shared<LocalSource>(config.edict_path, paths.index_dir, std::move(ready), starts->painted);
    // The names load on a thread of their own beside the words: a first search of a word with
    // few entries shows names too, and waits for them.
    made.names = std::make_shared<NameSource>(
        [starts, path = config.enamdict_path, dir = paths.index_dir]() -> std::shared_ptr<const NameDictionary> {
          starts->painted->wait(LocalSource::GATE_LONGEST);
          if (starts->closing) return nullptr;
          return NameDictionary::load(path, dir);
        },
        config.enamdict_path);
    made.local->set_names(made.names);
    made.source = made.local;
  } else {
    made.source = std::make_shared<VelmoriClient>(config.service_origin, config.client_pause, config.client_timeout);
  }
  made.translator = std::make_shared<Translator>("", "", "auto", std::move(translator_config));
  // After the words when there are local words, else once the window has painted.
  KanjiSource::Loader load =
      config.kanji_loader ? config.kanji_loader : [path = config.kanjidic_path] { return KanjiDictionary::load(path); };
  made.kanji = std::make_shared<KanjiSource>(
      [starts, local = made.local != nullptr, load = std::move(load)]() -> std::shared_ptr<const KanjiDictionary> {
        if (local)
          starts->words_ready.wait(LoadStarts::KANJI_LONGEST);
        else
          starts->painted->wait(LocalSource::GATE_LONGEST);
        if (starts->closing) return nullptr;
        return load();
      },
      config.kanjidic_path, std::move(kanji_done));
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
