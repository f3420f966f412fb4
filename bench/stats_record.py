#!/usr/bin/env python3
"""Writes a session record (TLVNSESS.TSV) of N made-up sessions for timing
tlvn-stats: sessions spread over the days before an end date, on 8 nodes,
by 500 callers, final classes drawn at the exact best-play frequencies of
the shipped pay table. Usage: stats_record.py N FILE [END-DATE]"""
import datetime
import random
import sys

HEADER = ("start\tend\tnode\tcaller\tminutes_in\tminutes_out\tminutes_played\tnet_minutes\t"
          "deposit_event\tdeposit_max\thands\tcoins_bet\tcoins_paid\tcoin_value\tpays\tnothing\t"
          "jacks_or_better\ttwo_pairs\tthree_of_a_kind\tstraight\tflush\tfull_house\t"
          "four_of_a_kind\tstraight_flush\troyal_flush\texit_code\treason\r\n")
PAYS = [0, 5, 15, 20, 25, 30, 35, 50, 70, 90]
PROB = [0.546580, 0.212669, 0.128489, 0.074242, 0.012697, 0.011342, 0.011506, 0.002365,
        0.000093, 0.000017]
ENDS = [(0, "Quit"), (1, "Carrier dropped"), (2, "Time limit exceeded"), (3, "User inactive")]


def main():
    n = int(sys.argv[1])
    path = sys.argv[2]
    end = (datetime.date.fromisoformat(sys.argv[3]) if len(sys.argv) > 3
           else datetime.date.today())
    rng = random.Random(20)
    per_day = 200
    days = max(1, n // per_day)
    first = end - datetime.timedelta(days=days - 1)
    with open(path, "w", newline="") as out:
        out.write(HEADER)
        lines = []
        for i in range(n):
            day = first + datetime.timedelta(days=i * days // n)
            start = datetime.datetime.combine(day, datetime.time(i % 24, (i * 7) % 60, i % 60))
            hands = rng.randint(0, 60)
            classes = [0] * 10
            for c in rng.choices(range(10), PROB, k=hands):
                classes[c] += 1
            paid = sum(PAYS[c] * classes[c] for c in range(10))
            net = (paid - 5 * hands) * 2
            played = hands // 4 + 1
            mins_in = rng.randint(20, 120)
            out_min = mins_in - played + net
            code, reason = ENDS[i % 4]
            lines.append("\t".join(map(str, [
                start.strftime("%Y-%m-%d %H:%M:%S"),
                (start + datetime.timedelta(minutes=played)).strftime("%Y-%m-%d %H:%M:%S"),
                1 + i % 8, "CALLER %d" % (i % 500), mins_in, out_min, played, net, 0, 0,
                hands, 5 * hands, paid, 2, "5 15 20 25 30 35 50 70 90"] + classes +
                [code, reason])) + "\r\n")
            if len(lines) >= 10000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))


if __name__ == "__main__":
    main()
