<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CommandLine</name>
    <message>
        <source>使用 FILE 作为设置文件,代替通常位置的 quorvelconfig.ini。</source>
        <translation>Use FILE as the settings file instead of quorvelconfig.ini in the usual place.</translation>
    </message>
    <message>
        <source>界面语言: zh(中文)或 en(English),优先于扩展设置中的选择。</source>
        <translation>The interface&apos;s language: zh (Chinese) or en (English); wins over the choice in the extended settings.</translation>
    </message>
    <message>
        <source>Quorvel 短信验证码平台的桌面客户端。</source>
        <translation>Desktop client for the Quorvel SMS verification-code service.</translation>
    </message>
    <message>
        <source>--language 只接受 zh 或 en</source>
        <translation>--language takes zh or en</translation>
    </message>
</context>
<context>
    <name>DigitBox</name>
    <message>
        <source>这里最多%1位数字</source>
        <translation>At most %1 digits here</translation>
    </message>
    <message>
        <source>这里只能输入数字</source>
        <translation>Only digits can be typed here</translation>
    </message>
</context>
<context>
    <name>HistoryWindow</name>
    <message>
        <source>无法载入图表模块，统计只显示表格: %1</source>
        <translation>The chart module could not be loaded; the statistics show the table alone: %1</translation>
    </message>
    <message>
        <source>各项目成功率(%)</source>
        <translation>Success rate by project (%)</translation>
    </message>
    <message>
        <source>成功率</source>
        <translation>Success rate</translation>
    </message>
</context>
<context>
    <name>HourlyChart</name>
    <message>
        <source>每小时收到的验证码</source>
        <translation>Codes received per hour</translation>
    </message>
    <message>
        <source>验证码</source>
        <translation>Code</translation>
    </message>
</context>
<context>
    <name>Notifier</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
</context>
<context>
    <name>SoundPlayer</name>
    <message>
        <source>无法载入声音模块，收到验证码时不播放声音: %1</source>
        <translation>The sound module could not be loaded; no sound will play when a code arrives: %1</translation>
    </message>
</context>
<context>
    <name>cli</name>
    <message>
        <source>用户名: </source>
        <translation>User name: </translation>
    </message>
    <message>
        <source>login 需要 --user NAME</source>
        <translation>login needs --user NAME</translation>
    </message>
    <message>
        <source>密码: </source>
        <translation>Password: </translation>
    </message>
    <message>
        <source>没有终端可以询问密码：请用 --password-stdin 给出</source>
        <translation>no terminal to ask for the password: give it with --password-stdin</translation>
    </message>
    <message>
        <source>没有给出密码</source>
        <translation>no password given</translation>
    </message>
    <message>
        <source>登录失败</source>
        <translation>login failed</translation>
    </message>
    <message>
        <source>已登录 %1</source>
        <translation>logged in as %1</translation>
    </message>
    <message>
        <source>密码库无法使用，密码没有保存：之后的命令请加 --password-stdin</source>
        <translation>the password store cannot be used, the password was not kept: give later commands --password-stdin</translation>
    </message>
    <message>
        <source>未登录</source>
        <translation>not logged in</translation>
    </message>
    <message>
        <source>密码库无法使用，密码没有删除</source>
        <translation>the password store cannot be used, the password was not removed</translation>
    </message>
    <message>
        <source>已退出 %1</source>
        <translation>logged out %1</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>码币</source>
        <translation>Coins</translation>
    </message>
    <message>
        <source>积分</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>最大获取号码数量</source>
        <translation>Most numbers</translation>
    </message>
    <message>
        <source>没有这个项目: %1 (quorvel-cli projects 列出全部项目)</source>
        <translation>no such project: %1 (quorvel-cli projects lists them all)</translation>
    </message>
    <message>
        <source>没有这个地区: &apos;%1&apos;；可选: %2</source>
        <translation>unknown region &apos;%1&apos;; one of: %2</translation>
    </message>
    <message>
        <source>没有这个服务商: &apos;%1&apos;；可选: %2</source>
        <translation>unknown operator &apos;%1&apos;; one of: %2</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>项目</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>单价</source>
        <translation>Price</translation>
    </message>
    <message>
        <source>%1：超时，没有收到验证码</source>
        <translation>%1: timed out, no code</translation>
    </message>
    <message>
        <source>%1：还在等验证码，已记入历史</source>
        <translation>%1: still waiting for its code, kept in the history</translation>
    </message>
    <message>
        <source>已收到 %1 个验证码</source>
        <translation>%1 codes received</translation>
    </message>
    <message>
        <source>，%1 个号码超时</source>
        <translation>, %1 numbers timed out</translation>
    </message>
    <message>
        <source>，还在等 %1 个号码</source>
        <translation>, waiting for %1 numbers</translation>
    </message>
    <message>
        <source>，还要租 %1 个号码</source>
        <translation>, %1 numbers still to rent</translation>
    </message>
    <message>
        <source>，已等 %1 秒</source>
        <translation>, %1 s waited</translation>
    </message>
    <message>
        <source>--timeout 需要大于 0 的整秒数，不是 &apos;%1&apos;</source>
        <translation>--timeout needs a whole number of seconds above 0, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>没有这个命令: &apos;%1&apos;</source>
        <translation>unknown command &apos;%1&apos;</translation>
    </message>
    <message>
        <source>%1 没有选项 &apos;%2&apos;</source>
        <translation>unknown option &apos;%2&apos; for %1</translation>
    </message>
    <message>
        <source>没有这个选项: &apos;%1&apos;</source>
        <translation>unknown option &apos;%1&apos;</translation>
    </message>
    <message>
        <source>选项 --%1 需要一个值</source>
        <translation>option --%1 needs a value</translation>
    </message>
    <message>
        <source>选项 --%1 不带值</source>
        <translation>option --%1 takes no value</translation>
    </message>
    <message>
        <source>没有给出命令</source>
        <translation>no command given</translation>
    </message>
    <message>
        <source>%1 需要 --%2 %3</source>
        <translation>%1 needs --%2 %3</translation>
    </message>
    <message>
        <source>%1 需要 %2</source>
        <translation>%1 needs %2</translation>
    </message>
    <message>
        <source>%1 不带参数</source>
        <translation>%1 takes no operand</translation>
    </message>
    <message>
        <source>%1 只带一个 %2</source>
        <translation>%1 takes one %2</translation>
    </message>
    <message>
        <source>--since 需要日期 YYYY-MM-DD 或 &quot;YYYY-MM-DD HH:MM&quot;，不是 &apos;%1&apos;</source>
        <translation>--since needs a date YYYY-MM-DD or &quot;YYYY-MM-DD HH:MM&quot;, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>--state 只能是 waiting、received、no_code、blacklisted、sms_sent、released，不是 &apos;%1&apos;</source>
        <translation>--state is one of waiting, received, no_code, blacklisted, sms_sent, released, not &apos;%1&apos;</translation>
    </message>
    <message>
        <source>历史记录文件无法打开: %1</source>
        <translation>the history file cannot be opened: %1</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>手机号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>验证码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>历史记录读取失败: %1</source>
        <translation>the history could not be read: %1</translation>
    </message>
    <message>
        <source>号码数</source>
        <translation>Numbers</translation>
    </message>
    <message>
        <source>收到验证码</source>
        <translation>Codes</translation>
    </message>
    <message>
        <source>成功率</source>
        <translation>Success rate</translation>
    </message>
    <message>
        <source>到码中位秒数</source>
        <translation>Median seconds to code</translation>
    </message>
    <message>
        <source>到码90%秒数</source>
        <translation>90% seconds to code</translation>
    </message>
    <message>
        <source>--language 只接受 zh 或 en</source>
        <translation>--language takes zh or en</translation>
    </message>
    <message>
        <source>请看 &apos;quorvel-cli --help&apos;。</source>
        <translation>Try &apos;quorvel-cli --help&apos;.</translation>
    </message>
    <message>
        <source>--count 需要 1 到 %1 的整数，不是 &apos;%2&apos;</source>
        <translation>--count needs a whole number from 1 to %1, not &apos;%2&apos;</translation>
    </message>
    <message>
        <source>--timeout 只与 --wait 一起用</source>
        <translation>--timeout goes with --wait</translation>
    </message>
    <message>
        <source>历史记录文件已损坏或无法打开，已改名为 %1，并新建了历史记录</source>
        <translation>the history file was damaged or could not be opened: it was renamed %1 and a new history started</translation>
    </message>
    <message>
        <source>历史记录文件是只读的：这次租到的号码不会记入历史</source>
        <translation>the history file is read-only: the numbers rented now are not kept in the history</translation>
    </message>
    <message>
        <source>历史记录文件无法打开：这次租到的号码不会记入历史</source>
        <translation>the history file cannot be opened: the numbers rented now are not kept in the history</translation>
    </message>
    <message>
        <source>历史记录文件是链接或属于其他用户，没有打开：这次租到的号码不会记入历史</source>
        <translation>the history file is a link or another user&apos;s and was not opened: the numbers rented now are not kept in the history</translation>
    </message>
    <message>
        <source>没有放历史记录的地方：这次租到的号码不会记入历史</source>
        <translation>there is no place for the history: the numbers rented now are not kept in the history</translation>
    </message>
    <message>
        <source>不是租到的号码: &apos;%1&apos;（11 位数字，第一位是 1）</source>
        <translation>not a rented number: &apos;%1&apos; (11 digits, the first 1)</translation>
    </message>
    <message>
        <source>号码 %1 不在历史记录中：请用 --project 给出它的项目</source>
        <translation>the number %1 is not in the history: give its project with --project</translation>
    </message>
    <message>
        <source>密码库模块无法载入：%1</source>
        <translation>the password store&apos;s module cannot be loaded: %1</translation>
    </message>
    <message>
        <source>未登录：请先运行 quorvel-cli login</source>
        <translation>not logged in: run quorvel-cli login first</translation>
    </message>
    <message>
        <source>密码库中没有账号 %1 的密码：请先运行 quorvel-cli login，或用 --password-stdin 给出密码</source>
        <translation>no password for the account %1 in the password store: run quorvel-cli login first, or give it with --password-stdin</translation>
    </message>
    <message>
        <source>项目编号(即 projects 列出的编号)</source>
        <translation>the project&apos;s id (as `projects` lists it)</translation>
    </message>
    <message>
        <source>号码的项目;只有历史记录里没有的号码才需要</source>
        <translation>the project of the number(s); needed only for a number the history does not know</translation>
    </message>
    <message>
        <source>地区,例如 上海(默认 全国)</source>
        <translation>a region, e.g. 上海 (default 全国, the whole country)</translation>
    </message>
    <message>
        <source>移动号、联通号或电信号(默认 全部号)</source>
        <translation>移动号, 联通号 or 电信号 (default 全部号, any operator)</translation>
    </message>
    <message>
        <source>每个验证码最多等多久(默认:设置中的持续验证码时间,单位分钟)</source>
        <translation>how long to wait for each code (default: the settings&apos; 持续验证码时间, in minutes)</translation>
    </message>
    <message>
        <source>只列出从 DATE 起租的号码(YYYY-MM-DD 或 &quot;YYYY-MM-DD HH:MM&quot;)</source>
        <translation>only numbers rented from DATE on (YYYY-MM-DD or &quot;YYYY-MM-DD HH:MM&quot;)</translation>
    </message>
    <message>
        <source>检查账号,把密码存入密码库</source>
        <translation>check the account and keep its password in the password store</translation>
    </message>
    <message>
        <source>登录服务。成功后密码存入桌面的密码库(与桌面客户端用同一条,
两者登录一次即可互通),用户名存入设置文件。没有 --password-stdin 时
在终端上询问密码。</source>
        <translation>Logs in to the service. On success the password is kept in the desktop&apos;s password store
(the same entry the desktop client uses, so either one logs in after the other) and the
user name in the settings file. Without --password-stdin the password is asked for on the
terminal.</translation>
    </message>
    <message>
        <source>从密码库删除保存的密码</source>
        <translation>forget the password kept in the password store</translation>
    </message>
    <message>
        <source>从密码库删除这个账号的密码。用户名留在设置文件中。</source>
        <translation>Removes the password of the account from the password store. The user name stays in the
settings file.</translation>
    </message>
    <message>
        <source>账号、码币、积分和最大获取号码数量</source>
        <translation>account, balance, points and the most numbers allowed</translation>
    </message>
    <message>
        <source>项目列表:编号、名称、单价</source>
        <translation>the project catalogue: id, name, price</translation>
    </message>
    <message>
        <source>列出服务的项目;--search 只列出名称含 TEXT 的项目(GBK 最多 6 个字节:
3 个汉字或 6 个字母)。</source>
        <translation>Lists the projects of the service; --search lists those whose name holds TEXT (at most
6 bytes in GBK: 3 Chinese characters or 6 letters).</translation>
    </message>
    <message>
        <source>只列出名称含 TEXT 的项目</source>
        <translation>only projects whose name holds TEXT</translation>
    </message>
    <message>
        <source>一个项目在某地区、某服务商的单价</source>
        <translation>the price of a project for a region and an operator</translation>
    </message>
    <message>
        <source>项目编号</source>
        <translation>the project&apos;s id</translation>
    </message>
    <message>
        <source>租一个项目的号码;--wait 等它们的验证码</source>
        <translation>rent numbers of a project; --wait waits for their codes</translation>
    </message>
    <message>
        <source>租 N 个号码(与桌面客户端一样每秒一个),每个都记入历史记录。租到一个
就输出一个。有 --wait 时按设置的间隔和节奏获取验证码,每个验证码一到就
输出一行 &quot;号码  验证码&quot;。时间到或按 Ctrl-C 时还在等的号码留在历史记录中,
桌面客户端下次登录时会把它们带回来。</source>
        <translation>Rents N numbers (one a second, as the desktop client does) and records each in the history.
Each number is printed as soon as it is rented. With --wait the codes are asked for at the
settings&apos; interval and pace, and each code is printed as a line &quot;NUMBER  CODE&quot; the moment
it arrives. Numbers still waiting when the time is out or Ctrl-C is pressed stay in the
history; the desktop client brings them back at its next login.</translation>
    </message>
    <message>
        <source>号码个数(默认 1)</source>
        <translation>how many numbers (default 1)</translation>
    </message>
    <message>
        <source>等待验证码</source>
        <translation>wait for the codes</translation>
    </message>
    <message>
        <source>等租到的号码的验证码</source>
        <translation>wait for the codes of rented numbers</translation>
    </message>
    <message>
        <source>获取一次租到的号码的验证码</source>
        <translation>ask once for the code of a rented number</translation>
    </message>
    <message>
        <source>把租到的号码加入黑名单</source>
        <translation>put rented numbers on the blacklist</translation>
    </message>
    <message>
        <source>用租到的号码发短信(发短信项目)</source>
        <translation>send an SMS from a rented number (a 发短信 project)</translation>
    </message>
    <message>
        <source>短信内容</source>
        <translation>the message</translation>
    </message>
    <message>
        <source>以前租的号码,最新的在前</source>
        <translation>the numbers rented before, newest first</translation>
    </message>
    <message>
        <source>列出桌面客户端和 quorvel-cli 保存的租号历史记录。</source>
        <translation>Lists the history of rented numbers that the desktop client and quorvel-cli keep.</translation>
    </message>
    <message>
        <source>waiting、received、no_code、blacklisted、sms_sent 或 released</source>
        <translation>waiting, received, no_code, blacklisted, sms_sent or released</translation>
    </message>
    <message>
        <source>输出 CSV(UTF-8,RFC 4180),与历史记录窗口导出的一样</source>
        <translation>as CSV (UTF-8, RFC 4180), as the history window exports it</translation>
    </message>
    <message>
        <source>每个项目:租的号码、收到的验证码、到码时间</source>
        <translation>per project: numbers rented, codes received, time to a code</translation>
    </message>
    <message>
        <source>结果输出为 JSON,每行一个对象</source>
        <translation>results as JSON, one object per line</translation>
    </message>
    <message>
        <source>使用 FILE 作为设置文件(历史记录在它旁边)</source>
        <translation>use FILE as the settings file (its history lies beside it)</translation>
    </message>
    <message>
        <source>账号(默认:上次登录的账号)</source>
        <translation>the account (default: the last one logged in)</translation>
    </message>
    <message>
        <source>提示、进度和表格的语言(默认:设置中的界面语言,否则按区域设置)</source>
        <translation>the language of messages, progress and tables (default: the settings&apos; 界面语言, else the locale&apos;s)</translation>
    </message>
    <message>
        <source>从标准输入的第一行读密码,不用密码库</source>
        <translation>read the password from the first line of stdin, not the store</translation>
    </message>
    <message>
        <source>标准错误上不输出进度和提示(-q)</source>
        <translation>no progress and no notes on stderr (-q)</translation>
    </message>
    <message>
        <source>本帮助;命令的帮助:quorvel-cli COMMAND --help(-h)</source>
        <translation>this help; of a command: quorvel-cli COMMAND --help (-h)</translation>
    </message>
    <message>
        <source>版本(-V)</source>
        <translation>the version (-V)</translation>
    </message>
    <message>
        <source>用法: quorvel-cli [OPTIONS] COMMAND [ARGS]

供脚本使用的 Quorvel 短信验证码客户端。它与桌面客户端 quorvel 共用设置文件、
密码库中的条目和租号历史记录。

命令:
</source>
        <translation>Usage: quorvel-cli [OPTIONS] COMMAND [ARGS]

The Quorvel SMS verification-code client for scripts. It shares the settings file, the
password store entry and the history of rented numbers with the desktop client quorvel.

Commands:
</translation>
    </message>
    <message>
        <source>选项(任何命令都可用):</source>
        <translation>Options (with any command):</translation>
    </message>
    <message>
        <source>用法:</source>
        <translation>Usage:</translation>
    </message>
    <message>
        <source>。</source>
        <translation>.</translation>
    </message>
    <message>
        <source>选项:</source>
        <translation>Options:</translation>
    </message>
    <message>
        <source>每个命令都可用的选项: --json, --settings FILE, --user NAME, --password-stdin, --quiet, --language。
退出状态见 quorvel-cli --help。
</source>
        <translation>Options of every command: --json, --settings FILE, --user NAME, --password-stdin, --quiet, --language.
See quorvel-cli --help for the exit status.
</translation>
    </message>
    <message>
        <source>%1：号码已释放或不存在，不再等它的验证码：%2</source>
        <translation>%1: the number was released or is unknown; its code is no longer waited for: %2</translation>
    </message>
    <message>
        <source>%1：超时，服务一直无法使用</source>
        <translation>%1: timed out, the service could not be used all along</translation>
    </message>
    <message>
        <source>登录已失效：请重新运行 quorvel-cli login；还在等的号码已记入历史</source>
        <translation>the login expired: run quorvel-cli login again; the numbers still waiting are kept in the history</translation>
    </message>
    <message>
        <source>等待期间服务一直无法使用：%1</source>
        <translation>the service could not be used during the whole wait: %1</translation>
    </message>
    <message>
        <source>服务连续 %1 次无法使用：%2</source>
        <translation>the service could not be used %1 times in a row: %2</translation>
    </message>
    <message>
        <source>%1：短信里没有验证码：%2</source>
        <translation>%1: no code in the message: %2</translation>
    </message>
    <message>
        <source>只输出验证码(一个 NUMBER);没有收到验证码时什么也不输出,状态为 5</source>
        <translation>print the code alone (one NUMBER); nothing, and status 5, when no code came</translation>
    </message>
    <message>
        <source>按设置的间隔和节奏获取这些号码的验证码,每个一到就输出一行
&quot;号码  验证码&quot;。短信里找不到验证码就是没有验证码:标准错误上说明,状态为 5。
服务已释放的号码立即结束等待(状态 7);登录失效立即结束整个等待(状态 3),
服务连续三次或整个等待期间都失败时也是如此(状态 4)。</source>
        <translation>Asks for the codes of the numbers at the settings&apos; interval and pace and prints each as a
line &quot;NUMBER  CODE&quot; the moment it arrives. A message in which no code is found is no code:
stderr says so and the status is 5. A number the service released ends its wait at once
(status 7); an expired login ends the whole wait at once (status 3), as does a service that
failed three polls in a row or every poll of the wait (status 4).</translation>
    </message>
    <message>
        <source>退出状态:
  0    完成
  1    服务拒绝(它的消息在标准错误上),或本地文件出错
  2    命令行有误
  3    未登录、密码错误,或密码库中没有密码
  4    无法连接服务,或服务出错(原因在标准错误上)
  5    时间内没有收到验证码,或短信里没有验证码
  6    几个号码中有的租到或拉黑了,有的没有
  7    号码已被释放,或服务不认识这个号码
  130  被中断(Ctrl-C);每个租到的号码都在历史记录中
几个号码时,状态是其中最坏的(130、3、4、1、7、5);
每个号码的那一行说明它自己的情况。
</source>
        <translation>Exit status:
  0    done
  1    the service refused (its message on stderr), or a local file failed
  2    a wrong command line
  3    not logged in, a wrong password, or no password in the store
  4    the service could not be reached, or failed (the reason on stderr)
  5    no code within the time, or a message without a code
  6    some of several numbers were rented or blacklisted, the others not
  7    the number was released, or the service does not know it
  130  interrupted (Ctrl-C); every rented number is in the history
Of several numbers, the status is the worst that happened to any (130, 3, 4, 1, 7, 5);
each number&apos;s line says its own.
</translation>
    </message>
    <message>
        <source>--code-only 不能与 --json 一起用</source>
        <translation>--code-only and --json do not go together</translation>
    </message>
    <message>
        <source>--code-only 只带一个 NUMBER</source>
        <translation>--code-only takes one NUMBER</translation>
    </message>
    <message>
        <source>%1：号码已释放或不存在：%2</source>
        <translation>%1: the number was released or is unknown: %2</translation>
    </message>
    <message>
        <source>无法读取标准输入</source>
        <translation>stdin could not be read</translation>
    </message>
    <message>
        <source>标准输入上的密码超过 %1 字节</source>
        <translation>the password on stdin is longer than %1 bytes</translation>
    </message>
    <message>
        <source>%1的密码是空的</source>
        <translation>the password %1 is empty</translation>
    </message>
    <message>
        <source>%1的密码含有 NUL 字节</source>
        <translation>the password %1 holds a NUL byte</translation>
    </message>
    <message>
        <source>%1的密码超过 %2 字节</source>
        <translation>the password %1 is longer than %2 bytes</translation>
    </message>
    <message>
        <source>标准输入上</source>
        <translation>on stdin</translation>
    </message>
    <message>
        <source>QUORVEL_PASSWORD 中</source>
        <translation>in QUORVEL_PASSWORD</translation>
    </message>
    <message>
        <source>%1；什么也没有发送</source>
        <translation>%1; nothing was sent</translation>
    </message>
    <message>
        <source>%1：请重新运行 quorvel-cli login</source>
        <translation>%1: run quorvel-cli login again</translation>
    </message>
    <message>
        <source>历史记录正被其他程序占用</source>
        <translation>another program is holding the history</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>文件或文件夹是只读的</source>
        <translation>the file or its folder is read-only</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>the write failed</translation>
    </message>
    <message>
        <source>历史记录无法写入（%1）：有些号码没有记入历史</source>
        <translation>the history cannot be written (%1): some numbers are not in the history</translation>
    </message>
    <message>
        <source>历史记录暂时无法写入（%1）：号码已存入 %2，下次打开历史记录时补记</source>
        <translation>the history cannot be written just now (%1): the numbers are kept in %2 and written in the next time the history is opened</translation>
    </message>
    <message>
        <source>（服务器重定向到了不允许的地址，或重定向成环）</source>
        <translation> (the server redirected to an address that is not allowed, or in a loop)</translation>
    </message>
    <message>
        <source>（服务器应答的头部超过上限）</source>
        <translation> (the header block of the answer is over the limit)</translation>
    </message>
</context>
<context>
    <name>core</name>
    <message>
        <source>服务繁忙，已连续请求%1次仍未取到号码，请稍后再试</source>
        <translation>The service is busy: no number after %1 requests in a row. Please try again later.</translation>
    </message>
    <message>
        <source>服务繁忙,正在第%1次请求号码(最多%2次)</source>
        <translation>Service busy, requesting a number: try %1 of %2</translation>
    </message>
    <message>
        <source>停止获取</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>获取号码</source>
        <translation>Get numbers</translation>
    </message>
    <message>
        <source>刷新成功</source>
        <translation>Refreshed</translation>
    </message>
    <message>
        <source>刷新失败: %1</source>
        <translation>Refresh failed: %1</translation>
    </message>
    <message>
        <source>搜索成功</source>
        <translation>Search done</translation>
    </message>
    <message>
        <source>搜索失败: %1</source>
        <translation>Search failed: %1</translation>
    </message>
    <message>
        <source>请输入关键字!</source>
        <translation>Please enter a keyword!</translation>
    </message>
    <message>
        <source>关键字越短越好!</source>
        <translation>The shorter the keyword, the better!</translation>
    </message>
    <message>
        <source>收到验证码</source>
        <translation>Code received</translation>
    </message>
    <message>
        <source>%1
另有%2个验证码</source>
        <translation>%1
%2 more codes</translation>
    </message>
    <message>
        <source>单价:%1码币</source>
        <translation>Price: %1 coins</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>获取成功</source>
        <translation>Received</translation>
    </message>
    <message>
        <source>未收到验证码</source>
        <translation>No code</translation>
    </message>
    <message>
        <source>已拉黑</source>
        <translation>Blacklisted</translation>
    </message>
    <message>
        <source>发送成功</source>
        <translation>Sent</translation>
    </message>
    <message>
        <source>已经是最新版!</source>
        <translation>This is the latest version!</translation>
    </message>
    <message>
        <source>客户端已升级,点击下载!</source>
        <translation>A new version is out. Click to download!</translation>
    </message>
    <message>
        <source>下载地址无效,请进入官网下载新版!</source>
        <translation>The download address is not valid. Please download the new version from the site!</translation>
    </message>
    <message>
        <source>无法打开下载页面,请复制下面的地址到浏览器中下载新版:
%1</source>
        <translation>The download page could not be opened. Copy this address into a browser to download the new version:
%1</translation>
    </message>
    <message>
        <source>检测更新失败: %1</source>
        <translation>Update check failed: %1</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>登陆</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>充值</source>
        <translation>Top up</translation>
    </message>
    <message>
        <source>进入官网</source>
        <translation>Visit the site</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>确定退出?</source>
        <translation>Quit now?</translation>
    </message>
    <message>
        <source>无法连接服务器，请检查网络后重试</source>
        <translation>Cannot reach the server. Please check the network and try again.</translation>
    </message>
    <message>
        <source>代理服务器的地址或端口没有设置，请检查代理设置</source>
        <translation>The proxy&apos;s address or port is not set. Please check the proxy settings.</translation>
    </message>
    <message>
        <source>无法连接代理服务器%1，请检查代理设置</source>
        <translation>Cannot reach the proxy%1. Please check the proxy settings.</translation>
    </message>
    <message>
        <source>代理服务器%1 无法连接到服务器，请检查网络或代理设置</source>
        <translation>The proxy%1 cannot reach the server. Please check the network or the proxy settings.</translation>
    </message>
    <message>
        <source>代理服务器%1 要求用户名和密码，请检查代理设置</source>
        <translation>The proxy%1 asks for a user name and password. Please check the proxy settings.</translation>
    </message>
    <message>
        <source>代理服务器%1 拒绝了用户名或密码，请检查代理设置</source>
        <translation>The proxy%1 refused the user name or password. Please check the proxy settings.</translation>
    </message>
    <message>
        <source>设置文件过大，已另存为 %1 ，并换上默认设置。</source>
        <translation>The settings file was too large: it was set aside as %1 and replaced by the default settings.</translation>
    </message>
    <message>
        <source>获取验证码间隔时间</source>
        <translation>Poll interval</translation>
    </message>
    <message>
        <source>持续验证码时间</source>
        <translation>Poll duration</translation>
    </message>
    <message>
        <source>关键字</source>
        <translation>Keyword</translation>
    </message>
    <message>
        <source>提取位数</source>
        <translation>Code length</translation>
    </message>
    <message>
        <source>已释放</source>
        <translation>Released</translation>
    </message>
    <message>
        <source>服务暂时不可用(HTTP %1)，请稍后再试</source>
        <translation>The service is unavailable right now (HTTP %1); please try again later</translation>
    </message>
    <message>
        <source>服务暂时不可用，请稍后再试</source>
        <translation>The service is unavailable right now; please try again later</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>码币</source>
        <translation>Coins</translation>
    </message>
    <message>
        <source>积分</source>
        <translation>Points</translation>
    </message>
    <message>
        <source>最大获取号码数:</source>
        <translation>Most numbers:</translation>
    </message>
    <message>
        <source>账号:%1</source>
        <translation>Account: %1</translation>
    </message>
    <message>
        <source>码币:%1</source>
        <translation>Coins: %1</translation>
    </message>
    <message>
        <source>积分:%1</source>
        <translation>Points: %1</translation>
    </message>
    <message>
        <source>最大获取号码数量:%1</source>
        <translation>Most numbers: %1</translation>
    </message>
    <message>
        <source>账号:%1(离线)</source>
        <translation>Account: %1 (offline)</translation>
    </message>
    <message>
        <source>验证码规则有误,没有找到验证码</source>
        <translation>The code rule is wrong; no code found</translation>
    </message>
    <message>
        <source>验证码由关键字找到</source>
        <translation>Code found by the keyword</translation>
    </message>
    <message>
        <source>验证码由自定义规则找到</source>
        <translation>Code found by your own rule</translation>
    </message>
    <message>
        <source>短信过长,只在前64KB中找验证码</source>
        <translation>Message too long; code looked for in its first 64 KB only</translation>
    </message>
    <message>
        <source>获取失败</source>
        <translation>No code yet</translation>
    </message>
    <message>
        <source>持续验证码时间(%1分钟)已到,%2个号码未收到验证码</source>
        <translation>Polling time (%1 minutes) is over; %2 numbers got no code</translation>
    </message>
    <message>
        <source>已查询%1轮,%2个号码未收到验证码</source>
        <translation>Asked %1 rounds; %2 numbers got no code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get codes</translation>
    </message>
    <message>
        <source>获取检测中</source>
        <translation>Checking</translation>
    </message>
    <message>
        <source>请先选择项目!</source>
        <translation>Choose a project first!</translation>
    </message>
    <message>
        <source>手机号复制成功</source>
        <translation>Number copied</translation>
    </message>
    <message>
        <source>手机号复制失败</source>
        <translation>Could not copy the number</translation>
    </message>
    <message>
        <source>验证码复制成功</source>
        <translation>Code copied</translation>
    </message>
    <message>
        <source>验证码复制失败</source>
        <translation>Could not copy the code</translation>
    </message>
    <message>
        <source>手机号加验证码复制成功</source>
        <translation>Number and code copied</translation>
    </message>
    <message>
        <source>手机号加验证码复制失败</source>
        <translation>Could not copy the number and code</translation>
    </message>
    <message>
        <source>选中你要发送的手机号!</source>
        <translation>Select the number to send from!</translation>
    </message>
    <message>
        <source>发短信内容不能为空!</source>
        <translation>The message must not be empty!</translation>
    </message>
    <message>
        <source>序号</source>
        <translation>No.</translation>
    </message>
    <message>
        <source>手机号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>验证码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>地区</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>服务商</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>编号</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>%1  收到短信,没有找到验证码: %2</source>
        <translation>%1  SMS received, no code found in it: %2</translation>
    </message>
    <message>
        <source>持续验证码时间(%1分钟)已于%2到</source>
        <translation>Polling time (%1 minutes) ran out at %2</translation>
    </message>
    <message>
        <source>已查询%1轮,仍未收到验证码</source>
        <translation>Asked %1 rounds; still no code</translation>
    </message>
    <message>
        <source>%1
%2</source>
        <translation>%1
%2</translation>
    </message>
    <message>
        <source>验证码由提示词找到</source>
        <translation>Code found beside a code word</translation>
    </message>
    <message>
        <source>验证码由独立数字规则找到</source>
        <translation>Code found as a number standing alone</translation>
    </message>
    <message>
        <source>找到多个候选: %1</source>
        <translation>Several candidates found: %1</translation>
    </message>
    <message>
        <source>其他用户可以查看文件夹 %1 ；设置文件本身只有您能读写。</source>
        <translation>Other users can look into the folder %1; the settings file itself is readable and writable by you alone.</translation>
    </message>
    <message>
        <source>文件夹 %1 所在的文件系统不支持文件权限，其他用户可能读取其中的设置。</source>
        <translation>The file system of the folder %1 keeps no file permissions; other users may be able to read the settings in it.</translation>
    </message>
    <message>
        <source>设置文件 %1 含有不是设置的内容，没有写入；请用 --settings 指定另一个文件。</source>
        <translation>The settings file %1 holds lines that are not settings, so nothing was written to it; name another file with --settings.</translation>
    </message>
    <message>
        <source>账号:%1(登录已失效)</source>
        <translation>Account: %1 (login expired)</translation>
    </message>
    <message>
        <source>%1(旧)</source>
        <translation>%1 (old)</translation>
    </message>
    <message>
        <source>获取验证码间隔时间为%1到%2秒, 已改为%3</source>
        <translation>Poll interval is %1 to %2 seconds; changed to %3</translation>
    </message>
    <message>
        <source>持续验证码时间为%1到%2分钟, 已改为%3</source>
        <translation>Poll duration is %1 to %2 minutes; changed to %3</translation>
    </message>
    <message>
        <source>关键字为%1到%2个字节(一个汉字两个字节), 已改为%3</source>
        <translation>Keyword is %1 to %2 bytes (a Chinese character takes two); changed to %3</translation>
    </message>
    <message>
        <source>几位至少为%1, 已改为%2</source>
        <translation>Code length is at least %1; changed to %2</translation>
    </message>
    <message>
        <source>代理服务器%1 或其后的服务没有正常应答，请检查代理设置或稍后再试</source>
        <translation>The proxy%1 or the service behind it gave no usable answer; check the proxy settings or try again later</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>客户端不完整: 找不到网络模块 %1，无法连接服务。请重新安装客户端。</source>
        <translation>The client is incomplete: the network module %1 is missing, so the service cannot be reached. Please reinstall the client.</translation>
    </message>
    <message>
        <source>无法载入网络模块，无法连接服务: %1</source>
        <translation>The network module could not be loaded, so the service cannot be reached: %1</translation>
    </message>
</context>
<context>
    <name>message_box</name>
    <message>
        <source>信息：</source>
        <translation>Information</translation>
    </message>
</context>
<context>
    <name>quorvel::ExtendedSettingsWindow</name>
    <message>
        <source>扩展设置</source>
        <translation>Extended settings</translation>
    </message>
    <message>
        <source>到码提醒</source>
        <translation>When a code arrives</translation>
    </message>
    <message>
        <source>桌面通知</source>
        <translation>Notification</translation>
    </message>
    <message>
        <source>提示音</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>声音文件:</source>
        <translation>Sound file:</translation>
    </message>
    <message>
        <source>留空: 客户端自带的提示音</source>
        <translation>Empty: the client&apos;s own sound</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>到码后立即复制手机号和验证码</source>
        <translation>Copy number and code at once</translation>
    </message>
    <message>
        <source>没有关键字时的验证码</source>
        <translation>Code without the keyword</translation>
    </message>
    <message>
        <source>规则:</source>
        <translation>Pattern:</translation>
    </message>
    <message>
        <source>留空: 短信里的4到8位数字</source>
        <translation>Empty: 4 to 8 digits in the SMS</translation>
    </message>
    <message>
        <source>正则表达式;第一个括号里的内容,没有括号时整个匹配,就是验证码</source>
        <translation>A regular expression; the code is what its first group matches, or the whole match without a group</translation>
    </message>
    <message>
        <source>代理</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>不使用</source>
        <translation>None</translation>
    </message>
    <message>
        <source>系统代理</source>
        <translation>System&apos;s</translation>
    </message>
    <message>
        <source>手动设置</source>
        <translation>Manual</translation>
    </message>
    <message>
        <source>类型:</source>
        <translation>Type:</translation>
    </message>
    <message>
        <source>地址:</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>端口:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>密码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>没有可用的密码存储,代理密码只在本次运行中有效</source>
        <translation>No password store is available: the proxy password holds only until the client ends</translation>
    </message>
    <message>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>保留天数:</source>
        <translation>Keep for:</translation>
    </message>
    <message>
        <source>%1 到 %2 天</source>
        <translation>%1 to %2 days</translation>
    </message>
    <message>
        <source>天</source>
        <translation>days</translation>
    </message>
    <message>
        <source>界面语言</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System&apos;s</translation>
    </message>
    <message>
        <source>重新启动客户端后生效</source>
        <translation>Takes effect at the next start</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>声音文件</source>
        <translation>Sound file</translation>
    </message>
    <message>
        <source>选择声音文件</source>
        <translation>Choose a sound file</translation>
    </message>
    <message>
        <source>验证码规则</source>
        <translation>Code pattern</translation>
    </message>
    <message>
        <source>代理类型</source>
        <translation>Proxy type</translation>
    </message>
    <message>
        <source>代理地址</source>
        <translation>Proxy address</translation>
    </message>
    <message>
        <source>代理端口</source>
        <translation>Proxy port</translation>
    </message>
    <message>
        <source>代理用户名</source>
        <translation>Proxy user name</translation>
    </message>
    <message>
        <source>代理密码</source>
        <translation>Proxy password</translation>
    </message>
    <message>
        <source>历史记录保留天数</source>
        <translation>Days the history is kept</translation>
    </message>
    <message>
        <source>选择提示音</source>
        <translation>Choose a sound</translation>
    </message>
    <message>
        <source>代理地址不能为空</source>
        <translation>The proxy address must not be empty</translation>
    </message>
    <message>
        <source>代理端口应为1到65535之间的数字</source>
        <translation>The proxy port must be a number from 1 to 65535</translation>
    </message>
    <message>
        <source>代理地址无效: </source>
        <translation>Not a valid proxy address: </translation>
    </message>
    <message>
        <source>验证码规则不是有效的正则表达式</source>
        <translation>The code pattern is not a valid regular expression</translation>
    </message>
    <message>
        <source>声音文件不存在: </source>
        <translation>The sound file does not exist: </translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>语言:</source>
        <translation>Language:</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Verification codes</translation>
    </message>
    <message>
        <source>租到号码后自动获取验证码</source>
        <translation>Poll for codes as soon as numbers are rented</translation>
    </message>
    <message>
        <source>新租到的号码和重新登陆后恢复的号码不用点击获取验证码</source>
        <translation>New numbers, and numbers restored after logging in, are polled without a press</translation>
    </message>
    <message>
        <source>保留天数为%1到%2天, 已改为%3</source>
        <translation>Days kept are %1 to %2; changed to %3</translation>
    </message>
    <message>
        <source>获取号码</source>
        <translation>Renting numbers</translation>
    </message>
    <message>
        <source>切换项目时保留归属地筛选</source>
        <translation>Keep the region filter when the project changes</translation>
    </message>
    <message>
        <source>换项目后筛选归属地、地区和服务商保持不变</source>
        <translation>After a change of project, the region filter, region and operator stay as they are</translation>
    </message>
</context>
<context>
    <name>quorvel::HistoryModel</name>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>项目编号</source>
        <translation>Project ID</translation>
    </message>
    <message>
        <source>项目名称</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>地区</source>
        <translation>Region</translation>
    </message>
    <message>
        <source>服务商</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>手机号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>短信内容</source>
        <translation>SMS</translation>
    </message>
    <message>
        <source>验证码</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>到码秒数</source>
        <translation>Seconds to code</translation>
    </message>
</context>
<context>
    <name>quorvel::HistoryWindow</name>
    <message>
        <source>历史记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>从</source>
        <translation>From</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>项目</source>
        <translation>Project</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>全部状态</source>
        <translation>All states</translation>
    </message>
    <message>
        <source>手机号</source>
        <translation>Number</translation>
    </message>
    <message>
        <source>号码的一部分</source>
        <translation>Part of the number</translation>
    </message>
    <message>
        <source>查询</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>记录</source>
        <translation>Records</translation>
    </message>
    <message>
        <source>号码数</source>
        <translation>Numbers</translation>
    </message>
    <message>
        <source>收到验证码</source>
        <translation>Codes received</translation>
    </message>
    <message>
        <source>已发短信</source>
        <translation>SMS sent</translation>
    </message>
    <message>
        <source>成功率</source>
        <translation>Success rate</translation>
    </message>
    <message>
        <source>到码中位秒数</source>
        <translation>Median seconds to code</translation>
    </message>
    <message>
        <source>到码90%秒数</source>
        <translation>90% seconds to code</translation>
    </message>
    <message>
        <source>统计</source>
        <translation>Statistics</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>清空历史</source>
        <translation>Clear history</translation>
    </message>
    <message>
        <source>开始日期</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>结束日期</source>
        <translation>End date</translation>
    </message>
    <message>
        <source>各项目统计</source>
        <translation>Statistics by project</translation>
    </message>
    <message>
        <source>记录数</source>
        <translation>Number of records</translation>
    </message>
    <message>
        <source>删除全部历史记录,不能撤销</source>
        <translation>Deletes all history; this cannot be undone</translation>
    </message>
    <message>
        <source>全部项目</source>
        <translation>All projects</translation>
    </message>
    <message>
        <source>共 %1 条</source>
        <translation>%1 records</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>历史记录-%1.csv</source>
        <translation>history-%1.csv</translation>
    </message>
    <message>
        <source>导出失败</source>
        <translation>Export failed</translation>
    </message>
    <message>
        <source>已导出 %1 条记录</source>
        <translation>%1 records exported</translation>
    </message>
    <message>
        <source>确定清空全部历史记录?此操作不能撤销。</source>
        <translation>Clear all history? This cannot be undone.</translation>
    </message>
    <message>
        <source>清空失败</source>
        <translation>Clearing failed</translation>
    </message>
</context>
<context>
    <name>quorvel::LoginWindow</name>
    <message>
        <source>登陆</source>
        <translation>Log in</translation>
    </message>
    <message>
        <source>用户名:</source>
        <translation>User name:</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User name</translation>
    </message>
    <message>
        <source>密  码:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>注册</source>
        <translation>Register</translation>
    </message>
    <message>
        <source>在浏览器中打开注册页面</source>
        <translation>Opens the registration page in the browser</translation>
    </message>
    <message>
        <source>点击进入Quorvel平台</source>
        <translation>Quorvel site: </translation>
    </message>
    <message>
        <source>点击在浏览器中打开网站</source>
        <translation>Click to open the site in the browser</translation>
    </message>
    <message>
        <source>代理</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>代理设置</source>
        <translation>Proxy settings</translation>
    </message>
    <message>
        <source>登陆中</source>
        <translation>Logging in</translation>
    </message>
    <message>
        <source>现在打开代理设置吗?</source>
        <translation>Open the proxy settings now?</translation>
    </message>
</context>
<context>
    <name>quorvel::MainWindow</name>
    <message>
        <source>账号</source>
        <translation>&amp;Account</translation>
    </message>
    <message>
        <source>Quorvel客户端V%1</source>
        <translation>Quorvel Client V%1</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>检测更新</source>
        <translation>&amp;Updates</translation>
    </message>
    <message>
        <source>历史</source>
        <translation>&amp;History</translation>
    </message>
    <message>
        <source>顶置</source>
        <translation>On top</translation>
    </message>
    <message>
        <source>Quorvel独立站系统全新上线,需要赚钱的朋友强烈推荐</source>
        <translation>The new Quorvel site is live: earn with it</translation>
    </message>
    <message>
        <source>检测接收和发送状态↓↓↓</source>
        <translation>Receive and send state ↓↓↓</translation>
    </message>
    <message>
        <source>项目:</source>
        <translation>Project:</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>筛选归属地</source>
        <translation>By region</translation>
    </message>
    <message>
        <source>获取数量:</source>
        <translation>Count:</translation>
    </message>
    <message>
        <source>获取号码</source>
        <translation>Get numbers</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get codes</translation>
    </message>
    <message>
        <source>地区:</source>
        <translation>Region:</translation>
    </message>
    <message>
        <source>服务商</source>
        <translation>Operator</translation>
    </message>
    <message>
        <source>发送内容:</source>
        <translation>Message:</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>搜索关键字</source>
        <translation>Search keyword</translation>
    </message>
    <message>
        <source>最多6个字节,按回车搜索</source>
        <translation>At most 6 bytes; Enter searches</translation>
    </message>
    <message>
        <source>按回车获取号码</source>
        <translation>Enter gets the numbers</translation>
    </message>
    <message>
        <source>按Ctrl+回车发送</source>
        <translation>Ctrl+Enter sends</translation>
    </message>
    <message>
        <source>单价或号码</source>
        <translation>Price or number</translation>
    </message>
    <message>
        <source>验证码和短信</source>
        <translation>Code and message</translation>
    </message>
    <message>
        <source>号码列表</source>
        <translation>Numbers</translation>
    </message>
    <message>
        <source>菜单键打开取号菜单:复制、加入黑名单</source>
        <translation>The menu key opens the row menu: copy, blacklist</translation>
    </message>
    <message>
        <source>号码%1收到验证码:%2</source>
        <translation>Number %1 received the code: %2</translation>
    </message>
    <message>
        <source>登录已失效,是否重新登陆?</source>
        <translation>The login has expired. Log in again?</translation>
    </message>
    <message>
        <source>号码%1收到短信,没有找到验证码</source>
        <translation>Number %1 received an SMS without a code that could be found</translation>
    </message>
</context>
<context>
    <name>quorvel::NumberListView</name>
    <message>
        <source>取号</source>
        <translation>Numbers</translation>
    </message>
    <message>
        <source>复制手机号</source>
        <translation>Copy the number</translation>
    </message>
    <message>
        <source>复制验证码</source>
        <translation>Copy the code</translation>
    </message>
    <message>
        <source>复制手机号加验证码</source>
        <translation>Copy number and code</translation>
    </message>
    <message>
        <source>加入黑名单</source>
        <translation>Blacklist</translation>
    </message>
    <message>
        <source>清除已结束的号码</source>
        <translation>Clear the finished numbers</translation>
    </message>
    <message>
        <source>没有找到验证码</source>
        <translation>No code found</translation>
    </message>
</context>
<context>
    <name>quorvel::RentalHistory</name>
    <message>
        <source>历史记录文件已损坏或无法打开,已改名为 %1 保留,并新建了历史记录。</source>
        <translation>The history file was damaged or could not be opened; it was kept as %1 and a new history was started.</translation>
    </message>
    <message>
        <source>历史记录文件是只读的,本次运行不记录号码。</source>
        <translation>The history file is read-only; numbers are not recorded in this run.</translation>
    </message>
    <message>
        <source>历史记录文件无法打开,本次运行不记录号码。</source>
        <translation>The history file cannot be opened; numbers are not recorded in this run.</translation>
    </message>
    <message>
        <source>历史记录文件是链接或属于其他用户,没有打开,本次运行不记录号码。</source>
        <translation>The history file is a link or belongs to another user; it was not opened and numbers are not recorded in this run.</translation>
    </message>
    <message>
        <source>历史记录正被其他程序占用</source>
        <translation>another program is holding the history</translation>
    </message>
    <message>
        <source>磁盘已满</source>
        <translation>the disk is full</translation>
    </message>
    <message>
        <source>文件或文件夹是只读的</source>
        <translation>the file or its folder is read-only</translation>
    </message>
    <message>
        <source>写入失败</source>
        <translation>the write failed</translation>
    </message>
    <message>
        <source>历史记录无法写入(%1),部分号码没有记录。</source>
        <translation>The history cannot be written (%1); some numbers were not recorded.</translation>
    </message>
    <message>
        <source>历史记录暂时无法写入(%1),号码已另存,下次打开历史记录时补记。</source>
        <translation>The history cannot be written just now (%1); the numbers are kept aside and written in the next time the history is opened.</translation>
    </message>
</context>
<context>
    <name>quorvel::SettingsWindow</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>参数设置</source>
        <translation>Polling</translation>
    </message>
    <message>
        <source>自动复制手机号</source>
        <translation>Copy the number</translation>
    </message>
    <message>
        <source>自动复制验证码</source>
        <translation>Copy the code</translation>
    </message>
    <message>
        <source>自动获取验证码</source>
        <translation>Poll repeatedly</translation>
    </message>
    <message>
        <source>获取验证码间隔时间:</source>
        <translation>Poll every:</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>seconds</translation>
    </message>
    <message>
        <source>持续验证码时间:</source>
        <translation>Poll for:</translation>
    </message>
    <message>
        <source>分钟(最大15分钟)</source>
        <translation>minutes (15 at most)</translation>
    </message>
    <message>
        <source>提取验证码设置</source>
        <translation>Code by keyword</translation>
    </message>
    <message>
        <source>自动提取验证码</source>
        <translation>Cut out the code</translation>
    </message>
    <message>
        <source>关键字:</source>
        <translation>Keyword:</translation>
    </message>
    <message>
        <source>前</source>
        <translation>before</translation>
    </message>
    <message>
        <source>后</source>
        <translation>after</translation>
    </message>
    <message>
        <source>位</source>
        <translation>chars</translation>
    </message>
    <message>
        <source>如短信内容:您的验证码888888【XXXX】
则关键为&quot;验证码&quot;选择后8位</source>
        <translation>For an SMS &quot;Your code is 888888 [XXXX]&quot;
the keyword is &quot;code is&quot;, after, 6 chars</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>扩展设置...</source>
        <translation>Extended...</translation>
    </message>
    <message>
        <source>%1 到 %2 秒</source>
        <translation>%1 to %2 seconds</translation>
    </message>
    <message>
        <source>%1 到 %2 分钟</source>
        <translation>%1 to %2 minutes</translation>
    </message>
    <message>
        <source>获取验证码间隔时间(秒)</source>
        <translation>Poll interval in seconds</translation>
    </message>
    <message>
        <source>持续验证码时间(分钟)</source>
        <translation>Poll duration in minutes</translation>
    </message>
    <message>
        <source>关键字</source>
        <translation>Keyword</translation>
    </message>
    <message>
        <source>短信中标出验证码位置的文字</source>
        <translation>The words in the SMS next to the code</translation>
    </message>
    <message>
        <source>验证码在关键字前</source>
        <translation>Code before the keyword</translation>
    </message>
    <message>
        <source>验证码在关键字后</source>
        <translation>Code after the keyword</translation>
    </message>
    <message>
        <source>验证码位数</source>
        <translation>Characters of the code</translation>
    </message>
    <message>
        <source>到码提醒、验证码规则、代理、历史记录和界面语言</source>
        <translation>Code alerts, code pattern, proxy, history and language</translation>
    </message>
    <message>
        <source>保存失败</source>
        <translation>Saving failed</translation>
    </message>
    <message>
        <source>保存成功</source>
        <translation>Saved</translation>
    </message>
</context>
<context>
    <name>quorvel::StatusBar</name>
    <message>
        <source>状态栏</source>
        <translation>Status bar</translation>
    </message>
</context>
</TS>
