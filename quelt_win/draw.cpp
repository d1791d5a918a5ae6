// The text and drawing subcommands of win. Until they draw, each answers
// the empty text with code 0, so that a script's drawing loop runs on.
#include "quelt_win/winstate.h"

namespace {

int not_drawn(vormaInterp* interp) {
  WinSetResult(interp, "");
  return 0;
}

}  // namespace

int WinCmdWherex(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdWherey(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdGotoxy(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdPuts(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdTextcolor(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdBox(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdLine(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdMoveto(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdRndcolor(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdLineto(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdCircle(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdXpos(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdYpos(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdCls(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdColumns(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdRows(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdSetpos(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdRect(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdPara(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdEllipse(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdHeight(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdWidth(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdPset(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdPaint(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdFont(vormaInterp* interp, int, char**) { return not_drawn(interp); }
int WinCmdInstances(vormaInterp* interp, int, char**) { return not_drawn(interp); }
