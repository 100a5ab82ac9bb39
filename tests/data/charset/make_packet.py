import sys
import os
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
from mkpkt import Packet, echomail
SOH = "\x01"
pkt = Packet(orig="2:250/1", dest="2:250/100")
n = [0]
def add(frm, to, subj, lines, charset, chrs, when):
    n[0] += 1
    kl = [SOH + chrs] if chrs else []
    pkt.add(echomail(area="CHARSET.ECHO", orig="2:250/1", frm=frm, to=to, subject=subj,
                     lines=lines, seenby=["250/1 100"], path=["250/1"], charset=charset,
                     extra_kludges=kl, datetime="%02d Mar 25  10:%02d:00" % (n[0], n[0]),
                     origin="Charset test node", tear="--- mkpkt"))
add("Иван Петров", "Всем", "Привет из Москвы",
    ["Привет всем! Нет, это не шутка.", "НН Н - буква Н часто встречается."], "cp866", "CHRS: CP866 2", 1)
add("René Müller", "Ivan Petrov", "Café à Paris",
    ["Ça va? Größe, naïve, façade.", "Déjà vu."], "latin-1", "CHRS: LATIN-1 2", 2)
add("Пётр Сидоров", "Иван Петров", "Ёлка и ёж",
    ["Съешь же ещё этих мягких французских булок, да выпей чаю."], "koi8-r", "CHRS: KOI8-R 2", 3)
add("Zoë Ångström", "All", "Grüße и привет",
    ["Grüße — Привет — 日本語 — Ελληνικά.", "Ещё строка: ёжик."], "utf-8", "CHRS: UTF-8 4", 4)
add("Сергей", "All", "Старая метка", ["Метка +7_FIDO 1: Нина."], "cp866", "CHRS: +7_FIDO 1", 5)
add("Ольга", "All", "Без метки", ["Письмо без CHRS: Наташа."], "cp866", None, 6)
add("Дмитрий", "All", "Windows-1251", ["Текст в CP1251: Эхо."], "cp1251", "CHRS: CP1251 2", 7)
add("Борис", "All", "Старый CODEPAGE", ["Кодовая страница 866: Наука."], "cp866", "CODEPAGE: 866", 8)
bad = "Bad: ".encode() + b"\xc3(" + " ok ".encode() + b"\xe2\x82" + " end".encode()
add("Test", "All", "Broken UTF-8", [bad, "Привет"], "utf-8", "CHRS: UTF-8 4", 9)
pkt.write(sys.argv[1])
