#pragma once

#include <functional>
#include <string>

// The files the window keeps in the home folder.
struct AppPaths {
  // All empty when there is no home folder: then nothing is read or written.
  std::string settings;
  std::string cache;
  std::string error_log;
  std::string home;  // the folder itself
  // Where the local dictionary keeps its index: the user's cache folder, or .cache in a home
  // folder given by name (tests).
  std::string index_dir;

  bool has_home() const { return !settings.empty(); }

  // `home` empty: the home folder that `find_home` gives (platform::home_dir when empty).
  static AppPaths in(const std::string& home, const std::function<std::string()>& find_home = {});
};
