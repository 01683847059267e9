#pragma once

#include <string>

// The files the window keeps in the home folder.
struct AppPaths {
  std::string settings;
  std::string cache;
  std::string error_log;

  // `home` empty: the user's home folder.
  static AppPaths in(const std::string& home);
};
