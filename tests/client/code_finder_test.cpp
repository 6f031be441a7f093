#include "client/code_finder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "text/charset.h"

namespace quorvel {
namespace {

constexpr const char* kNumber = "13955550000";

// The finder's code for a GBK text.
std::string finder_code(std::string_view sms, std::string_view number) { return find_code_gbk(sms, number).code; }

// The shapes that verification messages take, and messages that hold no code: the rule finds
// the code, or nothing, never another number.
TEST(CodeFinder, FindsTheCodeInTheShapesOfRealMessages) {
    struct Case {
        const char* name;
        const char* sms;  // UTF-8, converted to GBK
        const char* code;
    };
    const Case cases[] = {
        // Chinese, the code after the word.
        {"after 验证码", "【快手】您的验证码是123456，5分钟内有效。", "123456"},
        {"after 验证码, colon, signature last", "您的验证码为：8826，请勿泄露给他人【美团】", "8826"},
        {"after 校验码, blank", "校验码 409871 用于绑定手机", "409871"},
        {"after 动态码", "您本次登录的动态码:55093,请勿告知他人", "55093"},
        {"after 动态密码, 8 digits", "动态密码12345678，仅用于本次登录", "12345678"},
        // Chinese, the code before the word.
        {"before, in parentheses", "【淘宝】482913（淘宝验证码），请勿泄露", "482913"},
        {"before, 是", "5566是您的登录验证码，请于10分钟内输入。", "5566"},
        // English.
        {"English after code", "Your verification code is 739201. It expires in 10 minutes.", "739201"},
        {"English G- prefix before code", "G-482913 is your Google verification code.", "482913"},
        {"English before Code", "Use 2847 as your Code for login", "2847"},
        {"English upper case", "CODE: 6620 (valid 5 min)", "6620"},
        // Codes with letters: taken after a word only; letters alone are no code.
        {"letters and digits after 验证码", "验证码：A7K9QZ，请在5分钟内完成验证【某平台】", "A7K9QZ"},
        {"letters and digits after code", "[Steam] Your login code: 4F7K2", "4F7K2"},
        {"letters only", "您的验证码abcd，请查收", ""},
        {"letters without a word", "您的登录口令X7Y8Z9已生效", ""},
        {"a word with a number is no code", "Your code for iPhone13 is 482913", "482913"},
        {"a capital word is no code", "Your code: READY", ""},
        {"letters and digits, 8 long", "验证码：AB12CD34，请查收", "AB12CD34"},
        {"letters and digits, 10 long", "验证码：AB12CD3456，请查收", "AB12CD3456"},
        {"letters and digits, 11 long: too long", "验证码：AB12CD34567，请查收", ""},
        // Three to ten digits make a code where a code word points at them, four to eight alone.
        {"three digits after the word", "您的验证码是 123，请查收", "123"},
        {"two digits: too few", "您的验证码是 12，请查收", ""},
        {"ten digits after the word", "您的验证码是 1234567890，请查收", "1234567890"},
        {"eleven digits: too many", "您的验证码是 12345678901，请查收", ""},
        {"three digits alone", "请输入 123 完成登录", ""},
        {"nine digits alone", "请输入 123456789 完成登录", ""},
        // Codes split by a blank or a dash are one code.
        {"split by a blank", "您的动态码为 123 456，请勿告诉他人", "123456"},
        {"split by a dash", "Your code: 1234-5678", "12345678"},
        {"split before the word", "482 913 是您的验证码", "482913"},
        {"a short number beside the code is no group of it", "验证码 12 4821", "4821"},
        // Prices and dates.
        {"price and code", "您已成功支付1288元，验证码6612，如非本人操作请致电95555", "6612"},
        {"price with a sign", "【京东】订单金额￥2399.00，校验码 3377", "3377"},
        {"price only", "您的订单1299元已支付，动态码将于稍后发送", ""},
        {"decimal price", "本次消费 1024.50，感谢惠顾", ""},
        {"date in words", "2024年5月1日 您的验证码 9087 有效期至12:30", "9087"},
        {"date and time with dashes", "您于2024-05-01 12:30:45登录，校验码：7712", "7712"},
        {"date only", "尊敬的用户，您的账户将于2024年06月30日到期。", ""},
        {"date with slashes", "您的会员已于 2024/06/30 到期", ""},
        // Two numbers.
        {"order number first, code in its own sentence", "订单号12345678已支付。8866是您的验证码", "8866"},
        {"code before the word, a number in the next sentence", "4821是您的验证码。活动口令 7788", "4821"},
        {"code first, order number after", "验证码1234，订单号5678", "1234"},
        {"card tail and code", "您尾号5678的卡正在绑定，验证码2468", "2468"},
        {"hotline and code", "请致电10086查询，您的动态码：3344", "3344"},
        {"two codes: the one after the word", "订单12345已发货，请凭提货码 7890 取件，验证码 2468", "2468"},
        {"no word: the first", "1234 请输入此码完成登录，有效期 30 秒", "1234"},
        // No code at all.
        {"no digits", "您好，您的快递已发出，请注意查收。", ""},
        {"a telephone number", "感谢您使用本服务，客服热线4008123456", ""},
        {"a dashed telephone number", "如有疑问请拨打 400-812-3456", ""},
        {"amounts of data", "本月已使用流量2048MB，剩余1024 MB", ""},
        {"a word after the code that begins like a unit", "Code 4821 KBank login", "4821"},
        {"signature only", "【12306】您的车票已出票，请按时乘车", ""},
        {"card tail only", "您尾号5678的卡已绑定成功", ""},
        {"hotline only", "客服电话 95555，感谢您的支持", ""},
        {"short numbers only", "请在5分钟内完成，第2步", ""},
        {"a waybill of letters and digits", "您的快件已发出，运单号SF1234567890", ""},
        {"empty", "", ""},
        {"a masked number after the word", "验证码已发送至138****5678，请查收", ""},
        {"a masked number and the code", "您的账号138****5678的验证码为 2468", "2468"},
        {"a masked card number", "您的卡6222****1234已绑定", ""},
        // Shapes of well-known senders.
        {"WhatsApp, split by a dash", "Your WhatsApp code: 123-456. Don't share this code with others", "123456"},
        {"Telegram, a reference after", "[Telegram] Login code: 12345. Do not give this code to anyone. Ref 99231",
         "12345"},
        {"a word not in the list: the first", "欢迎注册，您的注册码为：7788，有效期10分钟", "7788"},
        {"the rented number with +86", "+8613955550000 您好，验证码 6021", "6021"},
        {"validity in parentheses", "验证码 123456（10分钟内有效）", "123456"},
        // Brackets after the word hold the code.
        {"code in brackets after the word", "您的验证码【246810】", "246810"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finder_code(utf8_to_gbk_bytes(c.sms), kNumber), utf8_to_gbk_bytes(c.code)) << c.name;
}

TEST(CodeFinder, NeverTakesTheRentedNumberOrItsTail) {
    const std::string sms = "5678 已登录"_gbk;
    EXPECT_EQ(finder_code(sms, "13900005678"), "") << "the number's own tail";
    EXPECT_EQ(finder_code(sms, "13900001111"), "5678");
    EXPECT_EQ(finder_code("您的号码 13900005678 验证码 4321"_gbk, "13900005678"), "4321");
    EXPECT_EQ(finder_code("code 5678 then 4321", "13900005678"), "4321");
    // A code with letters is held to the same rule, and to the words that make a number
    // something else.
    EXPECT_EQ(finder_code("验证码 AB12CD"_gbk, "139AB12CD"), "");
    EXPECT_EQ(finder_code("验证码 AB12CD"_gbk, "13900005678"), "AB12CD");
    EXPECT_EQ(finder_code("验证码已发，订单号AB1234"_gbk, "13900005678"), "");
}

// The rented number in pieces and amounts of money are never the code, in any shape; a code
// beside them still is.
TEST(CodeFinder, NeverAPieceOfTheRentedNumberNorAnAmount) {
    constexpr const char* kRented = "17658463770";
    struct Case {
        const char* name;
        const char* sms;
        const char* code;
    };
    const Case cases[] = {
        {"the number split by a dash", "验证码 1765-8463，10分钟内有效", ""},
        {"the number split by a blank", "确认码 1765 8463", ""},
        {"the number's head, the rest glued on", "您的号码1765 8463770已激活", ""},
        {"a run from its middle", "验证码 58463", ""},
        {"its tail after a card word, then alone", "您尾号3770的卡收到验证码 3770", ""},
        {"the code beside the number", "您的号码1765 8463770已激活，验证码 5521", "5521"},
        {"RMB after", "验证码: 8888 RMB 已扣款", ""},
        {"USD before", "订单金额 USD 2999 已支付", ""},
        {"a price word before", "价格 3999 ，请确认", ""},
        {"a unit price", "单价：4999，验证码 6612", "6612"},
        {"spent, then the code", "您本次消费 5200，验证码 6612", "6612"},
        {"a dollar sign, then the code", "Total: $4999, code 7788", "7788"},
        {"dollars after", "Your code 4500 dollars", ""},
        {"美元 after", "验证码 4500美元", ""},
        {"an English word is whole: hotel holds no tel", "hotel 5566 code", "5566"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(finder_code(utf8_to_gbk_bytes(c.sms), kRented), utf8_to_gbk_bytes(c.code)) << c.name;
    // A letter code is held to the number as given too, whatever the number holds.
    EXPECT_EQ(finder_code("Your code: CODIG", "X1CODIG7"), "");
    EXPECT_EQ(finder_code("Your code: CODIG", "17658463770"), "CODIG");
    // Without the rented number only the amounts go.
    EXPECT_EQ(finder_code("您尾号3770的卡收到验证码 3770"_gbk, ""), "3770");
    EXPECT_EQ(finder_code("验证码: 8888 RMB 已扣款"_gbk, ""), "");
}

// Shapes that once took seconds: every word and every number is read once.
TEST(CodeFinder, HostileShapesAreReadInOnePass) {
    const auto times = [](const std::string& piece, std::size_t n) {
        std::string text;
        for (std::size_t i = 0; i < n; ++i) text += piece;
        return text;
    };
    EXPECT_EQ(finder_code(times("验证码"_gbk, 4000) + " 1234", kNumber), "1234");
    EXPECT_EQ(finder_code(times("code ", 8000), kNumber), "");
    EXPECT_EQ(finder_code(times("验证码 12。"_gbk, 3000) + "4321是验证码"_gbk, kNumber), "4321");
    EXPECT_EQ(finder_code(times(" \n", 20000) + "【x】验证码 5678"_gbk, kNumber), "5678");
}

TEST(CodeFinder, DoubleByteCharactersAreNotLettersOrDigits) {
    // 丄 and 丅 are 81 41 and 81 42 in GBK: their second bytes read as "A" and "B" when the
    // text is read byte by byte, which would glue them to the digits.
    EXPECT_EQ(finder_code("验证码丄1234丅"_gbk, kNumber), "1234");
    EXPECT_EQ(finder_code("丄4321丅"_gbk, kNumber), "4321");
}

TEST(CodeByPattern, FirstGroupElseTheWholeMatch) {
    struct Case {
        const char* name;
        const char* pattern;
        const char* sms;
        bool valid;
        const char* code;
    };
    const Case cases[] = {
        {"first group", "码(\\d{6})", "您的验证码123456【快手】", true, "123456"},
        {"whole match", "[A-Z]{4}", "code abcd ABCD", true, "ABCD"},
        {"letter case counts", "[a-z]{4}\\d", "ABCD1 abcd2", true, "abcd2"},
        {"the first of two groups", "(\\d+)-(\\d+)", "12-34", true, "12"},
        {"Chinese in the pattern", "动态码：(\\w+)", "动态码：ab12，勿告诉他人", true, "ab12"},
        {"no match", "no(\\d+)", "您的验证码123456", true, ""},
        {"an empty group", "码(\\d*)", "验证码：", true, ""},
        {"does not compile", "(\\d", "123456", false, ""},
    };
    for (const Case& c : cases) {
        const PatternCode got = code_by_pattern(utf8_to_gbk_bytes(c.sms), utf8_to_gbk_bytes(c.pattern));
        EXPECT_EQ(got.valid, c.valid) << c.name;
        EXPECT_EQ(got.code, utf8_to_gbk_bytes(c.code)) << c.name;
    }
}

TEST(CodeByPattern, ItsResultIsNeverAPieceOfTheRentedNumberNorAnAmount) {
    constexpr const char* kRented = "17658463770";
    struct Case {
        const char* name;
        const char* pattern;
        const char* sms;
        const char* code;
    };
    const Case cases[] = {
        {"a run of the number", "(\\d{4,8})", "来自17658463770的短信", ""},
        {"split by a blank", "码 ([\\d ]+)", "确认码 1765 8463", ""},
        {"the whole number", "(\\d+)", "号码17658463770", ""},
        {"the whole number and more", "(\\d+)", "号码176584637701", ""},
        {"RMB after", "码\\D*(\\d+)", "验证码: 8888 RMB 已扣款", ""},
        {"a price word before", "(\\d+)", "价格 3999", ""},
        {"the code, the number after it", "码\\D*(\\d+)", "验证码 5521，号码17658463770", "5521"},
        {"a short piece is no run", "(\\d)分钟", "号码1765，5分钟内有效", "5"},
    };
    for (const Case& c : cases) {
        const PatternCode got = code_by_pattern(utf8_to_gbk_bytes(c.sms), utf8_to_gbk_bytes(c.pattern), kRented);
        EXPECT_TRUE(got.valid) << c.name;
        EXPECT_EQ(got.code, utf8_to_gbk_bytes(c.code)) << c.name;
    }
    EXPECT_EQ(code_by_pattern("来自17658463770的短信"_gbk, "(\\d{4,8})").code, "17658463") << "no number given";
}

// A pattern whose search would take minutes (a backreference over a long run of digits) ends
// within its time and is told like one that does not compile.
TEST(CodeByPattern, ARunawayPatternIsToldLikeOneThatDoesNotCompile) {
    std::string digits(20000, '0');
    unsigned x = 12345;
    for (char& d : digits) d = static_cast<char>('0' + ((x = x * 1103515245 + 12345) >> 16) % 10);
    digits.back() = digits[digits.size() - 2] == '1' ? '2' : '1';  // no repeat at the end
    const PatternCode got = code_by_pattern(digits, "(\\d+)\\1+$");
    EXPECT_FALSE(got.valid);
    EXPECT_EQ(got.code, "");
    const FoundCode found = find_code_without_keyword(digits, kNumber, "(\\d+)\\1+$");
    EXPECT_TRUE(found.bad_pattern);
    EXPECT_EQ(code_rule_note(found), "验证码规则有误,没有找到验证码"_gbk);

    // The same pattern where it has little to do.
    EXPECT_EQ(code_by_pattern("code 3434", "(\\d+)\\1+$").code, "34");
}

TEST(FindCodeWithoutKeyword, ThePersonsPatternReplacesTheDigitsRule) {
    const std::string sms = "您的验证码123456，订单号AB99"_gbk;
    FoundCode got = find_code_without_keyword(sms, kNumber, "");
    EXPECT_EQ(got.code, "123456");
    EXPECT_EQ(got.rule, CodeRule::code_word);

    got = find_code_without_keyword(sms, kNumber, "([A-Z]{2}\\d{2})");
    EXPECT_EQ(got.code, "AB99");
    EXPECT_EQ(got.rule, CodeRule::pattern);

    // A pattern that finds nothing is the answer: the digits rule does not step in.
    got = find_code_without_keyword(sms, kNumber, "XYZ(\\d+)");
    EXPECT_EQ(got.code, "");
    EXPECT_EQ(got.rule, CodeRule::none);
    EXPECT_FALSE(got.bad_pattern);

    got = find_code_without_keyword(sms, kNumber, "([");
    EXPECT_EQ(got.code, "");
    EXPECT_EQ(got.rule, CodeRule::none);
    EXPECT_TRUE(got.bad_pattern);

    got = find_code_without_keyword("您好"_gbk, kNumber, "");
    EXPECT_EQ(got.rule, CodeRule::none);
}

// Only the head of a huge message is read, and the note says so.
TEST(FindCodeWithoutKeyword, ReadsOnlyTheHeadOfAHugeMessage) {
    const std::string filler(kFinderBytes, 'x');
    FoundCode got = find_code_without_keyword("验证码 4821，"_gbk + filler + " code 9999", kNumber, "");
    EXPECT_EQ(got.code, "4821");
    EXPECT_TRUE(got.text_cut);
    EXPECT_EQ(code_rule_note(got), "验证码由提示词找到\n短信过长,只在前64KB中找验证码"_gbk);

    got = find_code_without_keyword(std::string(kFinderBytes, ' ') + "验证码 4821"_gbk, kNumber, "");
    EXPECT_EQ(got.code, "") << "beyond the head";
    EXPECT_EQ(code_rule_note(got), "短信过长,只在前64KB中找验证码"_gbk);
    got = find_code_without_keyword(std::string(kFinderBytes, ' ') + "验证码 4821"_gbk, kNumber, "(\\d+)");
    EXPECT_EQ(got.code, "") << "a pattern reads the head too";

    // A code the head's end would cut in two is no code; a message of exactly the head's size
    // is read whole.
    EXPECT_EQ(finder_code(std::string(kFinderBytes - 4, ' ') + "12345678 tail", kNumber), "");
    EXPECT_EQ(finder_code(std::string(kFinderBytes - 8, ' ') + "12345678 tail", kNumber), "12345678")
        << "a code that ends at the head's last byte is whole";
    EXPECT_EQ(finder_code(std::string(kFinderBytes - 8, ' ') + "12345678", kNumber), "12345678");
    EXPECT_FALSE(find_code_without_keyword(std::string(kFinderBytes, ' '), kNumber, "").text_cut);
    // A double-byte character across the head's end is left out whole.
    const std::string wide = std::string(kFinderBytes - 1, ' ') + "码"_gbk;
    EXPECT_EQ(code_by_pattern(wide, "(.)$").code, " ");
}

TEST(FindCodeWithoutKeyword, NotesSayWhichRuleFoundTheCode) {
    EXPECT_EQ(code_rule_note(CodeRule::keyword), "验证码由关键字找到"_gbk);
    EXPECT_EQ(code_rule_note(CodeRule::code_word), "验证码由提示词找到"_gbk);
    EXPECT_EQ(code_rule_note(CodeRule::lone), "验证码由独立数字规则找到"_gbk);
    EXPECT_EQ(code_rule_note(CodeRule::pattern), "验证码由自定义规则找到"_gbk);
    EXPECT_EQ(code_rule_note(CodeRule::none), "");
    EXPECT_EQ(code_rule_note(CodeRule::none, true), "验证码规则有误,没有找到验证码"_gbk);
}

// Several candidates that nothing tells apart give no code; the tooltip lists them.
TEST(FindCodeWithoutKeyword, CandidatesThatNothingTellsApartGiveNone) {
    const FoundCode got = find_code_utf8("Login code: 4821. Payment code: 7730.", kNumber);
    EXPECT_EQ(got.code, "");
    EXPECT_EQ(got.rule, CodeRule::none);
    EXPECT_EQ(got.candidates, (std::vector<std::string>{"4821", "7730"}));
    EXPECT_EQ(code_rule_note(got), "找到多个候选: 4821, 7730"_gbk);
    // The same code twice is one code.
    EXPECT_EQ(find_code_utf8("Your code is 482913.\n\n@example.com #482913", kNumber).code, "482913");
}

// Real-world verification SMS and notices in many languages, written without sight of the
// finder: language, rented number ("-": none), the code ("-": none), the message with \n, \t
// and \\ escaped. One test for the whole table, so that a change that mends some rows and
// breaks others shows as what it is; each row that fails is told with its message.
TEST(CodeFinder, FindsTheCodeOfEveryMessageInTheTable) {
    std::ifstream file(QUORVEL_TEST_DATA "/otp_messages.tsv", std::ios::binary);
    ASSERT_TRUE(file) << "the table is missing";
    const auto unescape = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] != '\\' || i + 1 == text.size()) {
                out += text[i];
                continue;
            }
            const char next = text[++i];
            out += next == 'n' ? '\n' : next == 't' ? '\t' : next;
        }
        return out;
    };
    int rows = 0, found = 0, wrong = 0, none_right = 0, missed = 0;
    std::string line;
    for (int line_number = 1; std::getline(file, line); ++line_number) {
        if (line.empty() || line.front() == '#') continue;
        std::vector<std::string> fields;
        std::stringstream cells(line);
        for (std::string cell; fields.size() < 3 && std::getline(cells, cell, '\t');) fields.push_back(cell);
        std::string message;
        std::getline(cells, message);
        ASSERT_EQ(fields.size(), 3u) << "line " << line_number << ": " << line;
        const std::string number = fields[1] == "-" ? "" : fields[1];
        const std::string expected = fields[2] == "-" ? "" : fields[2];
        const FoundCode got = find_code_utf8(unescape(message), number);
        ++rows;
        if (got.code == expected)
            ++(expected.empty() ? none_right : found);
        else if (got.code.empty())
            ++missed;
        else
            ++wrong;
        EXPECT_EQ(got.code, expected) << "line " << line_number << " (" << fields[0] << "): " << message;
    }
    EXPECT_GE(rows, 300);
    std::cout << rows << " messages: " << found << " codes found, " << none_right << " without a code rightly none, "
              << missed << " codes missed, " << wrong << " wrong codes\n";
}

}  // namespace
}  // namespace quorvel
