// A fresh temporary folder made the current one for the time of a test;
// the previous folder comes back and the temporary one goes afterwards.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class TempFolder {
 public:
  explicit TempFolder(const char* prefix) {
    char* here = getcwd(nullptr, 0);
    old_ = here ? here : ".";
    std::free(here);
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    if (mkdtemp(tmpl.data())) dir_ = tmpl;
    EXPECT_FALSE(dir_.empty());
    EXPECT_EQ(chdir(dir_.c_str()), 0);
  }
  ~TempFolder() {
    EXPECT_EQ(chdir(old_.c_str()), 0);
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

 private:
  std::string old_, dir_;
};
