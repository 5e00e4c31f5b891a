-- Schema step 3 (applied by the programs at start): the read-order index of MESSDATEN. It creates
-- the index only where it is missing and drops the shorter index of earlier builds (the engine
-- would prefer it and sort), so it may run on any database.
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_MESSDATEN_FOLGE')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_MESSDATEN_FOLGE ON MESSDATEN (AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, BAUTEILNR)';
  IF (EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_MESSDATEN_ZYKLUS')) THEN
    EXECUTE STATEMENT 'DROP INDEX IX_MESSDATEN_ZYKLUS';
END^
SET TERM ; ^
