#include "client/code_words.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quorvel {
namespace {

// A word as written in the lists: "*" in front, it may end another word ("*رمز" in الرمز);
// "*" at the end, more letters may follow ("код*" in кодом). A blank stands for any blanks.
// Accents and letter case do not count (see fold_char).
struct WordList {
    WordKind kind;
    std::vector<std::u32string_view> words;
};

const std::vector<WordList>& word_lists() {
    // clang-format off
    static const std::vector<WordList> lists{
        {WordKind::code,
         {
             // Chinese, simplified and traditional
             U"验证码", U"校验码", U"动态码", U"确认码", U"激活码", U"安全码", U"认证码", U"授权码", U"短信码", U"动态密码", U"验证代码", U"登录码",
             U"登陆码", U"注册码", U"一次性密码", U"临时密码", U"交易码", U"密码", U"驗證碼", U"認證碼", U"確認碼", U"動態密碼", U"一次性密碼", U"校驗碼",
             U"安全碼", U"啟用碼", U"激活碼", U"驗證代碼", U"登入碼", U"簡訊密碼", U"動態碼", U"授權碼", U"密碼", U"验证碼", U"認証碼", U"交易碼",
             U"簡訊驗證碼", U"驗證號碼", U"核验码", U"核驗碼", U"效验码", U"验证号", U"驗證號",
             // English
             U"code", U"codes", U"otp", U"passcode", U"pass code", U"password", U"pin", U"pin code", U"tan",
             U"mtan", U"smstan", U"token", U"one-time password", U"one time password", U"one-time pin",
             U"verification number", U"security number", U"2fa", U"tac",
             // Russian, Ukrainian and their neighbours
             U"код*", U"пароль*", U"пин", U"пин-код*", U"otp-код*", U"смс-код*", U"sms-код*", U"kod*",
             // Spanish, Portuguese, Italian, Romanian
             U"código*", U"clave", U"contraseña", U"senha", U"codice", U"cod", U"codul", U"parola",
             // German, Dutch, the North
             U"bestätigungscode", U"sicherheitscode", U"verifizierungscode", U"verifikationscode", U"anmeldecode",
             U"einmalcode", U"zugangscode", U"aktivierungscode", U"freigabecode", U"authentifizierungscode",
             U"prüfcode", U"kennwort", U"passwort", U"einmalpasswort", U"verificatiecode", U"inlogcode",
             U"beveiligingscode", U"wachtwoord", U"bevestigingscode", U"engangskode", U"engångskod",
             U"verifieringskod", U"koodi*", U"vahvistuskoodi*",
             // French
             U"mot de passe",
             // Vietnamese (with and without accents alike)
             U"mã otp", U"mã xác thực", U"mã xác minh", U"mã xác nhận", U"mã kích hoạt", U"mã bảo mật",
             U"mã đăng nhập", U"mã số bí mật", U"mã pin", U"mã bảo vệ", U"mã xác thực otp", U"mật khẩu",
             // Indonesian, Malay, Turkish
             U"kode*", U"kata sandi", U"sandi", U"şifre*", U"doğrulama kodu*", U"onay kodu*",
             // Polish, Czech, Hungarian, Greek
             U"hasło", U"kód*", U"kódja", U"κωδικός", U"κωδικό*", U"κωδ.",
             // Arabic, Persian
             U"رمز*", U"الرمز*", U"بالرمز*", U"والرمز*", U"ورمز*", U"برمز*", U"كود*", U"الكود*", U"بالكود*",
             U"کد*", U"كلمة المرور", U"كلمة السر", U"الرقم السري", U"رقم سري", U"کدتایید", U"کدتأیید", U"رمز عبور",
             U"کلمه عبور",
             // Hebrew
             U"کوڈ*", U"msimbo*", U"nambari ya siri", U"nambari ya uthibitisho", U"קוד*", U"הקוד*", U"בקוד*", U"וקוד*", U"לקוד*", U"סיסמ*", U"הסיסמ*",
             // Japanese
             U"認証コード", U"確認コード", U"認証番号", U"ワンタイムパスワード", U"パスコード", U"セキュリティコード", U"検証コード", U"コード", U"暗証番号",
             U"パスワード", U"ワンタイムパスコード", U"認証用コード", U"確認用コード", U"ログインコード",
             // Korean
             U"인증번호", U"인증 번호", U"인증코드", U"확인코드", U"확인번호", U"보안코드", U"비밀번호", U"코드", U"인증값", U"승인코드",
             // Thai, Hindi
             U"*รหัส*", U"कोड", U"ओटीपी",
         }},
        {WordKind::context,
         {
             U"登录", U"登陆", U"注册", U"验证", U"有效", U"泄露", U"告知", U"输入", U"登入", U"驗證", U"確認", U"确认", U"登錄", U"註冊",
             U"有效期", U"洩露", U"輸入", U"認証", U"ログイン", U"本人確認", U"인증", U"로그인", U"verify*", U"verification",
             U"confirm*", U"login", U"log in", U"sign in", U"sign-in", U"signin", U"one-time", U"authenticat*",
             U"activat*", U"register*", U"registration", U"expire*", U"valid", U"do not share", U"don't share",
             U"never share", U"not share", U"вход*", U"войти", U"подтвержд*", U"регистрац*", U"никому",
             U"verific*", U"iniciar sesión", U"acceso", U"inicio de sesión", U"confirma*", U"bestätig*",
             U"anmeld*", U"connexion", U"xác thực", U"xác nhận", U"đăng nhập", U"masuk", U"verifikasi", U"jangan",
             U"doğrula*", U"giriş", U"onay*", U"تحقق", U"تأكيد", U"تفعيل", U"ورود", U"تایید", U"تأیید", U"*دخول*",
             U"*تسجيل*", U"אימות", U"התחברות", U"인증", U"확인", U"otp", U"2fa",
         }},
        {WordKind::other,
         {
             // English
             U"order", U"order no", U"order number", U"order id", U"ref", U"ref.", U"reference", U"ticket",
             U"account", U"acct", U"a/c", U"card", U"ending", U"ending in", U"ends in", U"ending with", U"tail",
             U"invoice", U"booking", U"reservation", U"tracking", U"tracking number", U"waybill", U"parcel",
             U"package", U"shipment", U"awb", U"transaction", U"txn", U"trx", U"id", U"balance", U"bal",
             U"avl bal", U"amount", U"total", U"price", U"cost", U"paid", U"payment", U"fee", U"limit", U"points",
             U"miles", U"tel", U"tel.", U"phone", U"call", U"hotline", U"fax", U"no.", U"nr.", U"nº", U"no:", U"№",
             U"case", U"claim", U"policy", U"member", U"customer", U"flight", U"seat", U"room", U"gate",
             U"voucher", U"serial", U"imei", U"pnr", U"version", U"zip", U"ext", U"extension",
             U"confirmation number", U"confirmation no", U"order code", U"promo code", U"promotional code",
             U"coupon code", U"coupon", U"discount code", U"voucher code", U"gift code", U"gift card",
             U"referral code", U"invite code", U"invitation code", U"tracking code", U"zip code", U"postal code",
             U"post code", U"postcode", U"area code", U"country code", U"error code", U"qr code", U"bar code",
             U"barcode", U"product code", U"booking code", U"reservation code", U"pickup code", U"pick-up code",
             U"collection code", U"reference code", U"sort code", U"swift code", U"iban", U"contact", U"support",
             U"dial", U"whatsapp us", U"lottery", U"draw", U"issue", U"deposit", U"withdrawal", U"credited",
             U"debited", U"purchase", U"spent", U"receipt", U"bill", U"loan", U"installment", U"due",
             // Russian
             U"заказ*", U"номер заказа", U"счет*", U"счёт*", U"карт*", U"сумм*", U"баланс*", U"тел", U"тел.",
             U"телефон*", U"звон*", U"позвон*", U"трек*", U"посылк*", U"отправлени*", U"накладн*", U"договор*",
             U"лицев*", U"квитанц*", U"платеж*", U"платёж*", U"перевод*", U"остаток", U"списан*", U"зачислен*",
             U"покупк*", U"бонус*", U"балл*", U"промокод*", U"промо-код*", U"купон*", U"рейс*", U"билет*",
             U"номер обращения", U"обращени*", U"оплат*", U"доставк*", U"замовлен*", U"рахун*", U"картк*",
             // Spanish, Portuguese
             U"paquete", U"envío", U"pacote", U"pedido", U"orden", U"referencia", U"referência", U"cuenta", U"tarjeta", U"terminada en",
             U"terminación", U"saldo", U"monto", U"importe", U"precio", U"pago", U"llame", U"llama", U"teléfono",
             U"seguimiento", U"número de seguimiento", U"guía", U"factura", U"reserva", U"boleto", U"folio",
             U"transacción", U"operación", U"compra", U"conta", U"cartão", U"final", U"terminado em", U"valor",
             U"preço", U"pagamento", U"ligue", U"telefone", U"rastreio", U"rastreamento", U"encomenda", U"fatura",
             U"protocolo", U"transação", U"código promocional", U"código de descuento", U"código de rastreio",
             U"código de rastreamento", U"código postal", U"código de barras", U"código de pedido",
             U"código de reserva", U"código de referencia", U"cupom", U"cupón", U"sorteo", U"código do pedido",
             U"código de seguimiento", U"código de pago", U"código de pagamento",
             // German
             U"bestellung", U"bestellnummer", U"auftrag*", U"referenz*", U"konto*", U"karte*", U"kartennummer",
             U"endziffer*", U"endend auf", U"kontostand", U"betrag", U"summe", U"preis", U"zahlung", U"sendung*",
             U"paket*", U"telefon", U"rufnummer", U"rechnung*", U"kundennummer", U"buchung*", U"vorgang*",
             U"überweisung", U"guthaben", U"gutscheincode", U"gutschein*", U"rabattcode", U"aktionscode",
             U"postleitzahl", U"nummer",
             // French
             U"commande", U"référence", U"réf", U"compte", U"carte", U"finissant par", U"se terminant par",
             U"terminant par", U"solde", U"montant", U"prix", U"paiement", U"appelez", U"téléphone", U"colis",
             U"suivi", U"numéro de suivi", U"facture", U"réservation", U"dossier", U"achat", U"virement",
             U"code promo", U"code de réduction", U"code postal", U"code de suivi", U"code de parrainage",
             U"code cadeau", U"contactez", U"contacter", U"appeler", U"composez", U"llámanos", U"llámenos",
             U"contacte", U"kontaktieren", U"anrufen", U"rufen", U"contact us", U"call us",
             // Italian, Dutch, Polish
             U"ordine", U"conto", U"importo", U"bestelling", U"rekening", U"zamówieni*", U"konto", U"kwota",
             U"codice sconto", U"codice promozionale", U"kortingscode", U"kod rabatowy",
             // Vietnamese
             U"bưu kiện", U"kiện hàng", U"đơn hàng", U"mã đơn", U"mã đơn hàng", U"tài khoản", U"tk", U"số dư", U"số tiền", U"hotline",
             U"tổng đài", U"mã vận đơn", U"vận đơn", U"mã giao dịch", U"giao dịch", U"gd", U"mã khuyến mãi",
             U"khuyến mãi", U"mã giảm giá", U"mã ưu đãi", U"mã dự thưởng", U"số thẻ", U"mã khách hàng",
             U"mã hóa đơn", U"hóa đơn", U"mã tra cứu", U"mã đặt chỗ", U"mã vé", U"số điện thoại", U"sđt",
             U"mã số thuế", U"mã hồ sơ", U"liên hệ",
             // Indonesian, Malay
             U"pesanan", U"no. pesanan", U"nomor pesanan", U"resi", U"no resi", U"rekening", U"rek", U"kartu",
             U"tagihan", U"nominal", U"jumlah", U"harga", U"pembayaran", U"transaksi", U"hubungi", U"telp",
             U"telepon", U"tiket", U"kode promo", U"kode voucher", U"kode pos", U"kode booking",
             U"kode pembayaran", U"kode bayar", U"kode pesanan", U"kode referal", U"kode tiket",
             U"virtual account", U"nomor", U"no. rek",
             // Turkish
             U"sipariş*", U"referans*", U"hesab*", U"hesap*", U"kart*", U"son dört hanesi", U"son 4 hanesi",
             U"sonu", U"bakiye*", U"tutar*", U"toplam", U"fiyat*", U"ödeme*", U"kargo*", U"takip*", U"fatura*",
             U"arayın", U"işlem*", U"promosyon kodu", U"indirim kodu", U"kupon kodu", U"posta kodu",
             U"kampanya kodu", U"hediye kodu", U"çekiliş*",
             // Arabic
             U"*طلب*", U"رقم الطلب", U"*حساب*", U"*بطاق*", U"*رصيد*", U"*مبلغ*", U"*فاتور*", U"*شحن*", U"*تتبع*",
             U"اتصل", U"هاتف", U"*معامل*", U"عملية", U"كود الخصم", U"رمز الخصم", U"كوبون", U"الرمز البريدي",
             U"رقم المرجع", U"مرجع", U"*رقم*", U"رقم الحجز", U"حجز", U"*سحب*", U"*إيداع*", U"*ايداع*", U"*شراء*",
             // Persian
             U"سفارش*", U"کارت*", U"موجودی", U"فاکتور", U"مرسوله", U"پیگیری", U"تماس", U"تلفن", U"تراکنش",
             U"کد تخفیف", U"کد پستی", U"کد رهگیری", U"کد پیگیری", U"شماره پیگیری", U"برداشت", U"واریز", U"خرید",
             U"قبض", U"حساب*",
             // Hebrew
             U"*חביל*", U"*הזמנ*", U"*חשבון*", U"*כרטיס*", U"*יתר*", U"*סכום*", U"*משלוח*", U"*מעקב*", U"טלפון", U"*עסק*",
             U"אסמכתא", U"קוד קופון", U"קוד הנחה", U"מיקוד", U"קופון", U"*חיוב*", U"*רכיש*",
             // Japanese
             U"荷物", U"お荷物", U"注文", U"注文番号", U"ご注文", U"お問い合わせ番号", U"問合せ番号", U"問い合わせ番号", U"口座", U"カード", U"残高", U"金額", U"合計",
             U"伝票番号", U"追跡番号", U"電話", U"予約番号", U"会員番号", U"末尾", U"クーポンコード", U"割引コード", U"クーポン", U"郵便番号", U"受付番号",
             U"お客様番号", U"ご利用額", U"利用額", U"引落", U"振込", U"番号",
             // Korean
             U"택배", U"주문", U"주문번호", U"계좌", U"카드", U"잔액", U"금액", U"결제", U"승인", U"승인번호", U"송장", U"운송장", U"배송", U"전화", U"문의",
             U"예약번호", U"할인코드", U"쿠폰", U"우편번호", U"누적", U"일시불", U"입금", U"출금", U"사용",
             // Chinese
             U"包裹", U"尾号", U"卡号", U"单号", U"订单", U"订单号", U"编号", U"工号", U"电话", U"致电", U"拨打", U"热线", U"客服", U"余额", U"积分",
             U"账号", U"账户", U"帐号", U"帐户", U"金额", U"运单", U"快递", U"取件码", U"提货码", U"取货码", U"流水号", U"交易号", U"房间", U"座位",
             U"航班", U"车次", U"工单", U"票号", U"合同", U"发票", U"优惠码", U"兑换码", U"邀请码", U"推荐码", U"券码", U"邮编", U"邮政编码",
             U"礼品码", U"礼包码", U"折扣码", U"单价", U"价格", U"价", U"消费", U"支付", U"付款", U"扣款", U"收款", U"转账", U"费用", U"费",
             U"尾號", U"卡號", U"單號", U"訂單", U"訂單編號", U"編號", U"電話", U"熱線", U"餘額", U"積分", U"帳號", U"賬號", U"帳戶", U"賬戶",
             U"金額", U"運單", U"快遞", U"取件碼", U"交易序號", U"末四碼", U"末碼", U"優惠碼", U"兌換碼", U"邀請碼", U"序號", U"消費", U"刷卡",
             U"款项", U"款項", U"第", U"期号", U"取餐码", U"取餐號", U"取件號", U"提貨碼", U"入账", U"入帳", U"存入", U"支出", U"收入", U"还款",
             U"還款", U"借款", U"代码", U"代碼", U"货号", U"型号", U"快件",
         }},
        {WordKind::currency,
         {
             U"$", U"€", U"£", U"¥", U"￥", U"₽", U"₹", U"₩", U"₺", U"₫", U"₪", U"₱", U"₦", U"₴", U"₸", U"฿", U"₭",
             U"৳", U"₡", U"₲", U"₵", U"₼", U"₾", U"﷼", U"usd", U"eur", U"gbp", U"cny", U"rmb", U"jpy", U"krw",
             U"inr", U"rub", U"uah", U"try", U"vnd", U"idr", U"myr", U"thb", U"php", U"brl", U"mxn", U"ars",
             U"cop", U"clp", U"pen", U"sar", U"aed", U"egp", U"irr", U"ils", U"nis", U"pkr", U"bdt", U"ngn",
             U"kes", U"zar", U"twd", U"hkd", U"sgd", U"aud", U"cad", U"nzd", U"chf", U"pln", U"czk", U"huf",
             U"sek", U"nok", U"dkk", U"kzt", U"uzs", U"qar", U"kwd", U"omr", U"bhd", U"jod", U"mad", U"tnd",
             U"dzd", U"iqd", U"lkr", U"npr", U"ron", U"r$", U"rp", U"rp.", U"rs", U"rs.", U"rm", U"tl", U"zł",
             U"kč", U"ft", U"kr", U"руб*", U"р.", U"грн", U"тг", U"сум", U"đ", U"đồng", U"vnđ", U"ريال", U"ر.س",
             U"درهم", U"د.إ", U"جنيه", U"دينار", U"تومان", U"ریال", U"ש\"ח", U"שח", U"שקל*", U"元", U"圆", U"块",
             U"人民币", U"美元", U"港币", U"円", U"원", U"บาท", U"rupiah", U"reais", U"real", U"pesos", U"peso", U"euro",
             U"euros", U"dollar", U"dollars", U"lira", U"dirham", U"riyal", U"rial", U"toman", U"won", U"yen",
             U"yuan", U"baht", U"ringgit", U"rupee", U"rupees", U"soles", U"新台币", U"新台幣", U"台币", U"台幣", U"港幣",
             U"nt$", U"hk$", U"us$", U"a$", U"c$", U"s$", U"usdt", U"btc", U"eth", U"лир*", U"gel", U"amd", U"azn",
             U"byn", U"mdl", U"kgs", U"tjs", U"tmt", U"mnt", U"lak", U"khr", U"mmk", U"₮", U"fcfa", U"xaf", U"xof",
             U"ghs", U"ugx", U"tzs", U"etb", U"dh", U"lei", U"лв", U"din", U"ден", U"₿", U"ر.ق", U"د.ك", U"ج.م",
             U"sr",
         }},
        {WordKind::unit,
         {
             U"%", U"％", U"年", U"月", U"日", U"号", U"時", U"时", U"点", U"分", U"秒", U"天", U"周", U"次", U"个", U"條", U"条",
             U"人", U"万", U"亿", U"岁", U"期", U"倍", U"折", U"件", U"名", U"台", U"張", U"张", U"楼", U"室", U"号码", U"분", U"초",
             U"시간", U"일", U"시", U"건", U"개", U"회", U"min", U"mins", U"minute*", U"sec", U"secs", U"second*",
             U"hour*", U"hr", U"hrs", U"day*", U"week*", U"month*", U"year*", U"gb", U"mb", U"kb", U"tb", U"km",
             U"kg", U"pcs", U"points", U"pts", U"times", U"people", U"минут*", U"мин", U"мин.", U"сек*", U"час*",
             U"дн*", U"день", U"лет", U"год", U"года", U"шт", U"минуты", U"minutos", U"segundos", U"horas", U"días",
             U"dias", U"minuten", U"sekunden", U"stunden", U"tage*", U"heures", U"jours", U"phút", U"giây", U"giờ",
             U"ngày", U"menit", U"detik", U"jam", U"hari", U"dakika*", U"saniye*", U"saat*", U"gün*", U"دقیقه",
             U"دقائق", U"دقيقة", U"ثانية", U"ثانیه", U"ساعة", U"ساعت", U"دقيقه", U"דקות", U"דקה", U"שניות", U"分以内",
             U"分間", U"時間", U"minutes", U"minuti", U"minuter", U"minuut", U"perc", U"dk", U"lần", U"tháng", U"năm",
             U"ay", U"yıl", U"bulan", U"tahun", U"mes", U"meses", U"año", U"años", U"ano", U"anos", U"jahr*", U"monat*", U"ml",
             U"км", U"кг", U"гб", U"мб",
         }},
        {WordKind::month,
         {
             U"jan", U"january", U"feb", U"february", U"mar", U"march", U"apr", U"april", U"jun", U"june", U"jul",
             U"july", U"aug", U"august", U"sep", U"sept", U"september", U"oct", U"october", U"nov", U"november",
             U"dec", U"december", U"январ*", U"феврал*", U"март*", U"апрел*", U"мая", U"май", U"июн*", U"июл*",
             U"август*", U"сентябр*", U"октябр*", U"ноябр*", U"декабр*", U"enero", U"febrero", U"marzo", U"abril",
             U"mayo", U"junio", U"julio", U"agosto", U"septiembre", U"octubre", U"noviembre", U"diciembre",
             U"janeiro", U"fevereiro", U"março", U"maio", U"junho", U"julho", U"setembro", U"outubro", U"novembro",
             U"dezembro", U"januar", U"februar", U"märz", U"juni", U"juli", U"oktober", U"dezember", U"janvier",
             U"février", U"mars", U"avril", U"juin", U"juillet", U"août", U"septembre", U"octobre", U"novembre",
             U"décembre", U"ocak", U"şubat", U"nisan", U"mayıs", U"haziran", U"temmuz", U"ağustos", U"eylül",
             U"ekim", U"kasım", U"aralık", U"januari", U"februari", U"maret", U"mei", U"agustus", U"oktober",
             U"desember",
         }},
        {WordKind::promo,
         {
             U"discount", U"sale", U"off", U"promo*", U"coupon", U"deal", U"offer", U"скидк*", U"акци*",
             U"descuento*", U"oferta", U"promoción", U"desconto*", U"promoção", U"rabatt*", U"angebot",
             U"réduction", U"soldes", U"giảm giá", U"khuyến mãi", U"ưu đãi", U"diskon", U"indirim*", U"kampanya*",
             U"*خصم*", U"عرض", U"تخفیف", U"*הנחה*", U"מבצע", U"割引", U"セール", U"クーポン", U"할인", U"쿠폰", U"이벤트", U"优惠",
             U"折扣", U"促销", U"红包", U"券", U"優惠", U"促銷", U"cashback", U"кэшбэк", U"бесплатн*", U"free", U"gratis",
             U"grátis", U"kostenlos", U"gratuit", U"miễn phí", U"ücretsiz", U"免费", U"免費", U"unsubscribe", U"stop",
             U"退订", U"回td", U"退訂",
         }},
        {WordKind::filler,
         {
             U"is", U"are", U"was", U"your", U"you", U"the", U"a", U"an", U"for", U"to", U"of", U"as", U"this",
             U"here", U"it", U"please", U"use", U"enter", U"new", U"my", U"our", U"one-time", U"one time",
             U"verification", U"login", U"security", U"sms", U"access", U"confirmation", U"authentication",
             U"activation", U"is:", U"below", U"following", U"following:", U"es", U"su", U"tu", U"de", U"el",
             U"la", U"para", U"un", U"una", U"é", U"seu", U"sua", U"o", U"do", U"da", U"ist", U"lautet", U"ihr",
             U"dein", U"der", U"die", U"das", U"für", U"ihre", U"deine", U"est", U"votre", U"ton", U"le", U"pour",
             U"du", U"ваш", U"твой", U"для", U"это", U"и", U"—", U"của", U"bạn", U"là", U"quý khách", U"cho",
             U"anda", U"adalah", U"untuk", U"kamu", U"mu", U"ini", U"yaitu", U"nya", U"anda:", U"sizin",
             U"hesabınız", U"için", U"هو", U"الخاص", U"بك", U"لك", U"شما", U"است", U"של", U"שלך", U"הוא", U"הינו",
             U"ל", U"は", U"を", U"の", U"です", U"が", U"：", U"는", U"은", U"이", U"가", U"을", U"를", U"입니다", U"是", U"为",
             U"為", U"的", U"您", U"你", U"您的", U"你的", U"本次", U"请", U"請", U"以下", U"如下", U"将", U"將", U"and", U"with",
             U"in", U"on", U"at", U"or", U"e", U"y", U"et", U"und", U"và", U"dan", U"ve", U"و", U"في", U"إلى",
             U"الى", U"على", U"من", U"acesso", U"acceso", U"accès", U"d'", U"temporaire", U"temporary",
             U"temporal", U"temporário", U"temporär", U"временный", U"ваша", U"ваши", U"tuo", U"il", U"uw", U"je",
             U"twój", U"jest", U"si", U"sizin", U"kodunuz", U"jouw",
         }},
    };
    // clang-format on
    return lists;
}

constexpr char32_t kBlankEdge = U' ';

struct Node {
    std::vector<std::pair<char32_t, std::uint32_t>> next;  // sorted by character
    bool word = false;
    WordKind kind = WordKind::filler;
    bool glued_before = false;  // may end another word
    bool glued_after = false;   // more letters may follow
    bool alpha_first = false;   // its first character is a letter: it starts a word
    bool alpha_last = false;
};

class Trie {
public:
    Trie() {
        nodes_.emplace_back();
        for (const WordList& list : word_lists())
            for (std::u32string_view word : list.words) add(word, list.kind);
        for (Node& n : nodes_) std::sort(n.next.begin(), n.next.end());
    }

    std::uint32_t child(std::uint32_t node, char32_t c) const {
        const auto& next = nodes_[node].next;
        const auto it = std::lower_bound(next.begin(), next.end(), std::pair<char32_t, std::uint32_t>{c, 0});
        return it != next.end() && it->first == c ? it->second : 0;
    }
    const Node& node(std::uint32_t at) const { return nodes_[at]; }

private:
    void add(std::u32string_view word, WordKind kind) {
        const bool before = !word.empty() && word.front() == U'*';
        const bool after = word.size() > 1 && word.back() == U'*';
        if (before) word.remove_prefix(1);
        if (after) word.remove_suffix(1);
        if (word.empty()) return;
        std::uint32_t at = 0;
        for (char32_t c : word) {
            const char32_t folded = c == U' ' ? kBlankEdge : fold_char(c);
            if (folded == 0) continue;
            std::uint32_t next = 0;
            for (const auto& [ch, to] : nodes_[at].next)
                if (ch == folded) next = to;
            if (next == 0) {
                next = static_cast<std::uint32_t>(nodes_.size());
                nodes_[at].next.emplace_back(folded, next);
                nodes_.emplace_back();
            }
            at = next;
        }
        Node& end = nodes_[at];
        if (end.word) return;  // the first list that names a word decides what it is
        end.word = true;
        end.kind = kind;
        end.glued_before = before;
        end.glued_after = after;
        end.alpha_first = char_kind(word.front()) != CharKind::ideo && char_kind(word.front()) != CharKind::other &&
                          char_kind(word.front()) != CharKind::digit;
        end.alpha_last = char_kind(word.back()) != CharKind::ideo && char_kind(word.back()) != CharKind::other &&
                         char_kind(word.back()) != CharKind::digit;
    }

    std::vector<Node> nodes_;
};

const Trie& trie() {
    static const Trie t;
    return t;
}

}  // namespace

std::vector<WordMatch> find_code_words(const std::vector<SmsChar>& chars) {
    const Trie& t = trie();
    const std::size_t n = chars.size();
    std::vector<WordMatch> found;
    std::size_t covered_until = 0;  // the end of the last word taken
    for (std::size_t i = 0; i < n; ++i) {
        if (i < covered_until) continue;
        std::uint32_t node = t.child(0, chars[i].fold);
        if (node == 0) continue;
        std::size_t j = i + 1;
        std::size_t best_end = 0;
        WordKind best_kind = WordKind::filler;
        bool best_glued = false;
        const bool after_letter = i > 0 && chars[i - 1].is_alpha();
        while (node != 0) {
            const Node& at = t.node(node);
            // Combining marks belong to the letter before them.
            while (j < n && chars[j].fold == 0) ++j;
            if (at.word && (!at.alpha_first || at.glued_before || !after_letter) &&
                (!at.alpha_last || at.glued_after || j >= n || !chars[j].is_alpha())) {
                best_end = j;
                best_kind = at.kind;
                best_glued = at.glued_after;
            }
            if (j >= n) break;
            if (chars[j].is_space()) {
                node = t.child(node, kBlankEdge);
                while (j < n && chars[j].is_space()) ++j;
            } else {
                node = t.child(node, chars[j].fold);
                ++j;
            }
        }
        if (best_end == 0) continue;
        // One plain letter is no currency or unit ("D4FH8" holds no đồng), only a filler.
        if (best_end == i + 1 && best_kind != WordKind::filler && chars[i].kind == CharKind::ascii) continue;
        // A word that may go on takes the rest of its letters with it (кодом, kodunuz).
        if (best_glued)
            while (best_end < n && (chars[best_end].is_alpha() || chars[best_end].fold == 0)) ++best_end;
        found.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(best_end), best_kind});
        covered_until = best_end;
    }
    return found;
}

}  // namespace quorvel
