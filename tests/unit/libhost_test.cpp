// The plug-in host where a script cannot reach: the search folders, several
// interpreters sharing one module, and variable removal for plug-ins.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/vars/vars.h"
#include "interp_fixture.h"
#include "core/vars/memregistry.h"
#include "core/vars/structs.h"
#include "commands/lang/structcmd.h"

namespace fs = std::filesystem;

namespace {

std::string program_folder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

class LibTest : public ScriptTest {
 protected:
  void TearDown() override {
    eval("lib fixture_plugin -unload -nocomplain");
    ScriptTest::TearDown();
  }
};

TEST_F(LibTest, WorkingFolderIsNeverSearched) {
  char tmpl[] = "/tmp/quelt-lib-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path dir = tmpl;
  fs::copy_file(fs::path(program_folder()) / "fixture_plugin.so", dir / "wdonly.so");
  fs::path old = fs::current_path();
  fs::current_path(dir);
  EXPECT_EQ(eval("lib wdonly"), VORMA_ERROR);
  EXPECT_NE(out.find("lib: Failed to link to library wdonly.so"), std::string::npos) << out;
  // The program's folder is searched wherever the working folder is.
  EXPECT_EQ(eval("lib fixture_plugin"), VORMA_OK);
  EXPECT_EQ(ip->result, "4");
  EXPECT_EQ(eval("lib fixture_plugin -unload"), VORMA_OK);
  // A folder part names the file itself, and its stem is the module's.
  EXPECT_EQ(eval("lib ./wdonly.dll"), VORMA_OK) << out;
  EXPECT_EQ(eval("lib -loaded wdonly"), VORMA_OK);
  EXPECT_EQ(ip->result, "1");
  EXPECT_EQ(eval("lib wdonly -unload"), VORMA_OK);
  fs::current_path(old);
  fs::remove_all(dir);
}

TEST_F(LibTest, UnloadRemovesTheHandlersFromEveryInterpreter) {
  char name[] = "swirlex.exe";
  char* texts[] = {name};
  vormaInterp* other = queltNewInterp(1, texts);
  ASSERT_EQ(eval("lib fixture_plugin"), VORMA_OK);
  // The table is shared: another interpreter takes the commands with -replace.
  ASSERT_EQ(queltEval(other, "lib fixture_plugin -replace"), VORMA_OK);
  ASSERT_NE(queltGetCommand(other, "fx_hello"), nullptr);
  ASSERT_EQ(eval("lib fixture_plugin -unload"), VORMA_OK);
  EXPECT_EQ(queltGetCommand(ip, "fx_hello"), nullptr);
  EXPECT_EQ(queltGetCommand(other, "fx_routines"), nullptr);
  vormaFreeInterp(other);
  delete other;
  _pglobal_interp = ip;
}

TEST_F(LibTest, AFreedInterpreterIsForgotten) {
  char name[] = "swirlex.exe";
  char* texts[] = {name};
  vormaInterp* other = queltNewInterp(1, texts);
  ASSERT_EQ(queltEval(other, "lib fixture_plugin"), VORMA_OK);
  vormaFreeInterp(other);
  delete other;
  _pglobal_interp = ip;
  // Unloading must not reach the freed record (the sanitizer build sees it).
  EXPECT_EQ(eval("lib fixture_plugin -unload"), VORMA_OK);
  EXPECT_EQ(ip->result, "4");
}

class DeleteVarTest : public InterpTest {};

TEST_F(DeleteVarTest, RemovesPlainVariablesOnly) {
  vormaSetVar(ip, "plain", "1", 0);
  vormaSetVar(ip, "::top", "2", 0);
  push("p");
  vormaSetVar(ip, "local", "3", 0);
  EXPECT_EQ(vormaDeleteVar(ip, "plain"), 0);  // not in this frame
  EXPECT_EQ(vormaDeleteVar(ip, "local"), 1);
  EXPECT_EQ(queltGetVar(ip, "local", -1), nullptr);
  EXPECT_EQ(vormaDeleteVar(ip, "::top"), 1);
  EXPECT_EQ(queltGetVar(ip, "::top", -1), nullptr);
  pop();
  EXPECT_EQ(vormaDeleteVar(ip, "plain"), 1);
  EXPECT_EQ(vormaDeleteVar(ip, "plain"), 0);
  EXPECT_EQ(vormaDeleteVar(ip, ""), 0);
  EXPECT_EQ(vormaDeleteVar(ip, nullptr), 0);
}

TEST_F(DeleteVarTest, RefusesFieldsAndArrays) {
  for (int type : {VT_FIELD, VT_ARRAY}) {
    vormaSetVar(ip, "v", "x", 0);
    queltGetVar(ip, "v", -1)->type = type;
    EXPECT_EQ(vormaDeleteVar(ip, "v"), 0) << type;
    ASSERT_NE(queltGetVar(ip, "v", -1), nullptr);
    queltGetVar(ip, "v", -1)->type = VT_AUTO;
    EXPECT_EQ(vormaDeleteVar(ip, "v"), 1);
  }
}

TEST_F(DeleteVarTest, RemovesAStructureWithItsFields) {
  std::string x = "x 4", y = "y 2";
  char* fields[] = {x.data(), y.data()};
  uint32_t addr = queltStructCreate(ip, "s", 6, 2, fields, nullptr);
  ASSERT_NE(addr, 0u);
  EXPECT_EQ(vormaDeleteVar(ip, "s.x"), 0);
  EXPECT_EQ(vormaDeleteVar(ip, "s"), 1);
  for (const char* name : {"s", "s.x", "s.y"}) EXPECT_EQ(queltGetVar(ip, name, -1), nullptr) << name;
  EXPECT_EQ(vormaMemBytes(addr, 1, false), nullptr);  // the block went with it
}

}  // namespace
