#!/usr/bin/env python3
"""Writes the mail fixtures of tst_mimeparser with Python's own email package.

Each message is written as <name>.eml (policy SMTP: CR LF line ends) beside this script;
expected.json maps every file to the attachments a reader must find in it, in message order,
with the exact bytes put in (Base64 in the JSON). The .eml files are also copied into the fuzz
seed corpus. Standard library only; run it again after a change and commit what it writes.
"""

import base64
import json
import pathlib
import shutil
from email import policy
from email.message import EmailMessage, MIMEPart

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE.parent.parent.parent / "fuzz" / "corpus" / "fuzz_mimeparser"


def payload(seed, size, exclude=b""):
    """Deterministic pseudo-random bytes, starting like a measurement header."""
    out = bytearray(b"\xff\x02")
    state = seed
    while len(out) < size:
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        byte = (state >> 16) & 0xFF
        if byte not in exclude:
            out.append(byte)
    return bytes(out)


def eight_bit(seed, lines, width):
    """Bytes of every value but CR and LF, in lines ended by CR LF (the form a mail keeps)."""
    body = payload(seed, lines * width, exclude=b"\r\n")
    return b"\r\n".join(body[i:i + width] for i in range(0, len(body), width))


def seven_bit(lines):
    rows = [f"{i:04d};{i * 0.25:.2f};{'ok' if i % 3 else 'alarm'}" for i in range(lines)]
    return ("\r\n".join(rows) + "\r\n").encode("ascii")


def message(subject, text="Measurement data attached.\n"):
    msg = EmailMessage(policy=policy.SMTP)
    msg["From"] = "vek-logger@example.net"
    msg["To"] = "inbox@example.net"
    msg["Subject"] = subject
    msg["Date"] = "Thu, 01 Feb 2024 10:00:05 +0000"
    msg["Message-ID"] = f"<{subject.replace(' ', '-')}@example.net>"
    msg.set_content(text)
    return msg


def attach(msg, data, name, cte="base64"):
    msg.add_attachment(data, maintype="application", subtype="octet-stream", cte=cte, filename=name)
    return list(msg.iter_attachments())[-1]


def fix_boundaries(msg, tag):
    # Fixed boundaries keep the files stable from one run to the next.
    for number, part in enumerate(p for p in msg.walk() if p.is_multipart()):
        part.set_boundary(f"=_{tag}_{number}")


def build():
    fixtures = {}

    msg = message("base64 attachment")
    data = payload(1, 3000)
    attach(msg, data, "Data - 01-02-2024_10-00-00.vek")
    fixtures["base64_attachment"] = (msg, [("Data - 01-02-2024_10-00-00.vek", data)])

    msg = message("extended file name")
    data = payload(2, 2386)
    attach(msg, data, "Messung_\u00e4.vek")
    fixtures["extended_utf8_name"] = (msg, [("Messung_\u00e4.vek", data)])

    name = "Messwerte_K\u00fchlraum_Nord_Lager_Halle_7_Sensor_Temperatur_Feuchte_01-02-2024_10-00-00.vek"
    msg = message("continued utf-8 file name")
    data = payload(3, 2500)
    attach(msg, data, name)
    fixtures["continued_utf8_name"] = (msg, [(name, data)])

    name = "Data - Lager Halle 7 Sensor Temperatur und Feuchte Nordseite - 01-02-2024_10-00-00.vek"
    msg = message("continued ascii file name")
    data = payload(4, 2500)
    attach(msg, data, name)
    fixtures["continued_ascii_name"] = (msg, [(name, data)])

    msg = message("nested")
    inner = MIMEPart(policy=policy.SMTP)
    inner.set_content("Channel 1 of the logger.\n")
    first = payload(5, 2600)
    second = payload(6, 2700)
    inner.add_attachment(first, maintype="application", subtype="octet-stream", filename="Data - first.vek")
    msg.make_mixed()
    msg.attach(inner)
    attach(msg, b"not a measurement\r\n", "notes.txt", cte="7bit")
    attach(msg, second, "Data - second.vek")
    fixtures["nested_two_vek"] = (msg, [("Data - first.vek", first), ("Data - second.vek", second)])

    msg = message("transfer encodings")
    quoted = payload(7, 2386)
    eight = eight_bit(8, 12, 60)
    eight_crlf = eight + b"\r\n"
    binary = eight_bit(9, 5, 100)
    seven = seven_bit(20)
    attach(msg, quoted, "quoted.vek", cte="quoted-printable")
    attach(msg, eight, "eight.vek", cte="8bit")
    attach(msg, eight_crlf, "eight_crlf.vek", cte="8bit")
    attach(msg, binary, "binary.vek", cte="binary")
    attach(msg, seven, "seven.vek", cte="7bit")
    fixtures["transfer_encodings"] = (msg, [("quoted.vek", quoted), ("eight.vek", eight),
                                            ("eight_crlf.vek", eight_crlf), ("binary.vek", binary),
                                            ("seven.vek", seven)])

    msg = message("upper case encoding")
    data = payload(10, 2400)
    part = attach(msg, data, "Data - upper.vek")
    part.replace_header("Content-Transfer-Encoding", "BASE64")
    fixtures["base64_upper_case"] = (msg, [("Data - upper.vek", data)])

    msg = message("semicolon in name")
    data = payload(11, 2386)
    attach(msg, data, "a;b.vek")
    fixtures["semicolon_in_name"] = (msg, [("a;b.vek", data)])

    return fixtures


def main():
    expected = {}
    CORPUS.mkdir(parents=True, exist_ok=True)
    for name, (msg, attachments) in build().items():
        fix_boundaries(msg, name)
        path = HERE / f"{name}.eml"
        path.write_bytes(msg.as_bytes(policy=policy.SMTP))
        shutil.copyfile(path, CORPUS / path.name)
        expected[path.name] = [{"fileName": file_name, "content": base64.b64encode(data).decode("ascii")}
                               for file_name, data in attachments]
    (HERE / "expected.json").write_text(json.dumps(expected, indent=1, ensure_ascii=False) + "\n",
                                        encoding="utf-8")


if __name__ == "__main__":
    main()
