#include "examples/makedemo/DemoGames.h"

#include "examples/makedemo/Scenes.h"

namespace demo {
namespace {

using enum PictureKind;

// What each entry shows off in the launcher:
//  - half-width katakana (single bytes 0xA1 to 0xDF in code page 932);
//  - ソ, 表 and 十, whose second byte is 0x5C, the byte of "\";
//  - a name too long for the list, reached with its horizontal scroll;
//  - a comma inside a quoted field;
//  - games without a picture (the picture is cleared) or without an archive (the
//    emulator gets the name without ".zip");
//  - a picture and an archive stored in capitals.
constexpr Game kGames[] = {
    {"星間ファイター", "ミナト電子", "seikan", "シューティング", kBmp8, "seikan.bmp", "seikan.zip",
     scenes::starFighter},
    {"ﾊﾟｽﾞﾙﾌﾞﾛｯｸ ﾃﾞﾗｯｸｽ", "ｱｰｹｰﾄﾞ工房", "pzblock", "パズル", kJpeg, "pzblock.jpg", "pzblock.zip",
     scenes::blockPuzzle},
    {"ソラノツバサ", "北斗ソフト", "soranotsubasa", "フライト", kBmp8, "soranotsubasa.bmp",
     "soranotsubasa.zip", scenes::skyFlight},
    {"表裏ダンジョン", "十六夜ゲームス", "hyouri", "ロールプレイング", kJpeg, "hyouri.jpg",
     "hyouri.zip", scenes::dungeon},
    {"時空探偵シズカと消えた時計塔", "白兎企画", "jikutantei", "アドベンチャー", kBmp24,
     "jikutantei.bmp", "jikutantei.zip", scenes::clockTower},
    {"峠ドリフト2", "山猫レーシング", "touge2", "レース", kJpeg, "touge2.jpg", "",
     scenes::mountainRoad},
    {"メカバトル, ターボ", "ミナト電子", "mechabattle", "アクション", kNone, "", "mechabattle.zip",
     nullptr},
    {"ねこねこパニック", "ぷにぷにソフト", "nekopanic", "アクションパズル", kBmp8, "nekopanic.bmp",
     "", scenes::catPanic},
    {"深海の王国", "青波エンタメ", "shinkai", "シミュレーション", kNone, "", "", nullptr},
    {"ｻｯｶｰｽﾀｼﾞｱﾑ'98", "ｽﾎﾟｰﾂ電機", "soccer98", "スポーツ", kJpeg, "soccer98.jpg", "",
     scenes::soccerPitch},
    {"忍者ツムジ 影の章", "月影堂", "tsumuji", "アクション", kBmp8, "TSUMUJI.BMP", "TSUMUJI.ZIP",
     scenes::ninjaRoofs},
    {"麻雀 四季の宴", "雀荘ソフト", "mahjong", "テーブルゲーム", kNone, "", "mahjong.zip", nullptr},
};

}  // namespace

std::span<const Game> games() { return kGames; }

}  // namespace demo
