#pragma once

// What the demo catalogue holds, written out here apart from make_demo, so a
// change to the demo shows up as a test to update.
namespace demoexpected {

struct Game {
    const char* name;
    const char* maker;
    const char* rom;
    const char* genre;
    const char* picture;  // file name in pictures/, "" when none
    const char* archive;  // file name in roms/, "" when none
};

inline constexpr Game kGames[] = {
    {"星間ファイター", "ミナト電子", "seikan", "シューティング", "seikan.bmp", "seikan.zip"},
    {"ﾊﾟｽﾞﾙﾌﾞﾛｯｸ ﾃﾞﾗｯｸｽ", "ｱｰｹｰﾄﾞ工房", "pzblock", "パズル", "pzblock.jpg", "pzblock.zip"},
    {"ソラノツバサ", "北斗ソフト", "soranotsubasa", "フライト", "soranotsubasa.bmp",
     "soranotsubasa.zip"},
    {"表裏ダンジョン", "十六夜ゲームス", "hyouri", "ロールプレイング", "hyouri.jpg", "hyouri.zip"},
    {"時空探偵シズカと消えた時計塔", "白兎企画", "jikutantei", "アドベンチャー", "jikutantei.bmp",
     "jikutantei.zip"},
    {"峠ドリフト2", "山猫レーシング", "touge2", "レース", "touge2.jpg", ""},
    {"メカバトル, ターボ", "ミナト電子", "mechabattle", "アクション", "", "mechabattle.zip"},
    {"ねこねこパニック", "ぷにぷにソフト", "nekopanic", "アクションパズル", "nekopanic.bmp", ""},
    {"深海の王国", "青波エンタメ", "shinkai", "シミュレーション", "", ""},
    {"ｻｯｶｰｽﾀｼﾞｱﾑ'98", "ｽﾎﾟｰﾂ電機", "soccer98", "スポーツ", "soccer98.jpg", ""},
    {"忍者ツムジ 影の章", "月影堂", "tsumuji", "アクション", "TSUMUJI.BMP", "TSUMUJI.ZIP"},
    {"麻雀 四季の宴", "雀荘ソフト", "mahjong", "テーブルゲーム", "", "mahjong.zip"},
};

}  // namespace demoexpected
