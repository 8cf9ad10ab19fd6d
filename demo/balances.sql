-- The balances a merge changed, and whether every balance still agrees with the postings.
-- Run by demo.sh with sqlite3 on the hotel after the merge, in a folder that holds before.db,
-- a copy of the hotel taken before it. Texts come out as GBK (demo.sh converts them);
-- printf widths count bytes, so a GBK character, two bytes, also takes two columns.

ATTACH 'before.db' AS b;

-- Every account (profile), named as the dialogs name it, with its balance now and before.
CREATE TEMP VIEW account_names AS
    SELECT 'guest' AS kind, Acct AS acct,
           CASE WHEN trim(ChnName) <> '' THEN trim(ChnName) ELSE EngName END AS name,
           Balance AS balance
      FROM main.GstProfile
    UNION ALL SELECT 'group', Acct, Name, Balance FROM main.GrpProfile
    UNION ALL SELECT CASE TaOrCompany WHEN 1 THEN 'agent' ELSE 'company' END, Acct, TaName,
                     Balance
      FROM main.TaMain;
CREATE TEMP VIEW balances_before AS
    SELECT 'guest' AS kind, Acct AS acct, Balance AS balance FROM b.GstProfile
    UNION ALL SELECT 'group', Acct, Balance FROM b.GrpProfile
    UNION ALL SELECT CASE TaOrCompany WHEN 1 THEN 'agent' ELSE 'company' END, Acct, Balance
      FROM b.TaMain;

-- A folio row's account: the one of its three account columns that is not -1.
CREATE TEMP VIEW folio_accounts AS
    SELECT f.Serial AS serial, n.kind, n.acct, n.name, f.Code AS code
      FROM main.FOLIO f
      JOIN account_names n
        ON (f.GstAcct > 0 AND n.kind = 'guest' AND n.acct = f.GstAcct)
        OR (f.GrpAcct > 0 AND n.kind = 'group' AND n.acct = f.GrpAcct)
        OR (f.CompAcct > 0 AND n.kind IN ('company', 'agent') AND n.acct = f.CompAcct);

-- The open postings (Settled 0) of each account and folio: charges (codes up to 100) minus
-- credits.
CREATE TEMP VIEW open_sums AS
    SELECT GstAcct AS gst, GrpAcct AS grp, CompanyAcct AS comp, Folio AS code,
           SUM(CASE WHEN TransCode <= 100 THEN Amount ELSE -Amount END) AS net
      FROM main.TRANS WHERE Settled = 0
     GROUP BY GstAcct, GrpAcct, CompanyAcct, Folio;

-- The same per account: the one of the three account columns that is not -1.
CREATE TEMP VIEW open_by_account AS
    SELECT CASE WHEN grp = -1 AND comp = -1 THEN 'guest'
                WHEN gst = -1 AND comp = -1 THEN 'group' ELSE 'ta' END AS kind,
           max(gst, grp, comp) AS acct, SUM(net) AS net
      FROM open_sums GROUP BY 1, 2;

CREATE TEMP VIEW changed_folios AS
    SELECT a.kind, a.acct, a.name, a.code, o.Debit AS d0, o.Credit AS c0, o.Txfred AS t0,
           o.Balance AS b0, f.Debit AS d1, f.Credit AS c1, f.Txfred AS t1, f.Balance AS b1
      FROM main.FOLIO f
      JOIN b.FOLIO o ON o.Serial = f.Serial
      JOIN folio_accounts a ON a.serial = f.Serial
     WHERE round(f.Debit, 2) <> round(o.Debit, 2) OR round(f.Credit, 2) <> round(o.Credit, 2)
        OR round(f.Txfred, 2) <> round(o.Txfred, 2) OR round(f.Balance, 2) <> round(o.Balance, 2);

CREATE TEMP VIEW changed_profiles AS
    SELECT n.kind, n.acct, n.name, o.balance AS b0, n.balance AS b1
      FROM account_names n JOIN balances_before o ON o.kind = n.kind AND o.acct = n.acct
     WHERE round(n.balance, 2) <> round(o.balance, 2);

SELECT 'no folio and no profile balance changed'
 WHERE NOT EXISTS (SELECT 1 FROM changed_folios) AND NOT EXISTS (SELECT 1 FROM changed_profiles);

SELECT 'folios that changed (FOLIO Debit, Credit, Txfred: moved away, Balance)' || char(10) ||
       printf('  %-7s %5s %-24.24s %-5s %s', 'account', '', 'name', 'folio',
              '    debit     credit     txfred    balance')
 WHERE EXISTS (SELECT 1 FROM changed_folios);
SELECT printf('  %-7s %5d %-24.24s %-5s %10.2f %10.2f %10.2f %10.2f   before', kind, acct, name,
              code, d0, c0, t0, b0) || char(10) ||
       printf('  %-7s %5s %-24s %-5s %10.2f %10.2f %10.2f %10.2f   after', '', '', '', '', d1,
              c1, t1, b1)
  FROM changed_folios ORDER BY kind DESC, acct, code;

SELECT char(10) || 'profile balances that changed (GstProfile, GrpProfile, TaMain Balance)'
 WHERE EXISTS (SELECT 1 FROM changed_profiles);
SELECT printf('  %-7s %5d %-24.24s %12.2f -> %12.2f', kind, acct, name, b0, b1)
  FROM changed_profiles ORDER BY kind DESC, acct;

.print ''
SELECT printf('all folio balances together: %.2f before, %.2f after',
              (SELECT SUM(Balance) FROM b.FOLIO), (SELECT SUM(Balance) FROM main.FOLIO));

-- Folios and profiles whose balance is not the sum of their open postings, or whose
-- Debit - Credit - Txfred is not their Balance; and open postings without a folio row.
CREATE TEMP VIEW disagreements AS
    SELECT printf('folio %d (%s %d, %s): balance %.2f, open postings %.2f', a.serial, a.kind,
                  a.acct, a.code, f.Balance, coalesce(s.net, 0)) AS line
      FROM main.FOLIO f
      JOIN folio_accounts a ON a.serial = f.Serial
      LEFT JOIN open_sums s
        ON s.gst = f.GstAcct AND s.grp = f.GrpAcct AND s.comp = f.CompAcct AND s.code = f.Code
     WHERE abs(f.Balance - coalesce(s.net, 0)) > 0.005
        OR abs(f.Debit - f.Credit - f.Txfred - f.Balance) > 0.005
    UNION ALL
    SELECT printf('open postings of account %d/%d/%d on folio %s have no folio row', s.gst, s.grp,
                  s.comp, s.code)
      FROM open_sums s
     WHERE NOT EXISTS (SELECT 1 FROM main.FOLIO f WHERE f.GstAcct = s.gst AND f.GrpAcct = s.grp
                                                    AND f.CompAcct = s.comp AND f.Code = s.code)
    UNION ALL
    SELECT printf('%s profile %d: balance %.2f, open postings %.2f', n.kind, n.acct, n.balance,
                  coalesce(t.net, 0))
      FROM account_names n
      LEFT JOIN open_by_account t
        ON t.acct = n.acct AND (t.kind = n.kind OR (t.kind = 'ta' AND n.kind IN ('company', 'agent')))
     WHERE abs(n.balance - coalesce(t.net, 0)) > 0.005;

SELECT CASE WHEN COUNT(*) = 0
            THEN 'every folio and profile balance agrees with its open postings'
            ELSE 'BALANCES DISAGREE WITH THE POSTINGS:' END
  FROM disagreements;
SELECT '  ' || line FROM disagreements;
